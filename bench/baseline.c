/* The cost of a call that does no work, for the benchmark's ratios.
 *
 * Empty(starting_fen=None) makes an object about Board's size and reads
 * nothing; take(mov) accepts one argument and does nothing; give() returns
 * a new Empty. Board(fen) is measured against Empty(fen), and apply_move()
 * with pop() against take() with give(): what is left over is what the
 * chess and our binding add to the plainest C extension.
 *
 * Built by `make bench` against the limited API, like the module. */

#define Py_LIMITED_API 0x030d0000
#include <Python.h>

/* About the size of a Board object, so that both come from the same
 * size class of the object allocator. */
typedef struct {
    PyObject_HEAD
    char room[200];
} Empty;

static PyObject* empty_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {"starting_fen", NULL};
    PyObject* fen = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:Empty", keywords, &fen)) return NULL;
    Empty* self = PyObject_New(Empty, type);
    return (PyObject*)self;
}

static void empty_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_Free(self);
    Py_DECREF(type);
}

static PyObject* empty_take(PyObject* self, PyObject* mov) { Py_RETURN_NONE; }

static PyObject* empty_give(PyObject* self, PyObject* unused) {
    return (PyObject*)PyObject_New(Empty, Py_TYPE(self));
}

static PyMethodDef empty_methods[] = {
    {"take", empty_take, METH_O, NULL},
    {"give", empty_give, METH_NOARGS, NULL},
    {NULL, NULL, 0, NULL},  /* sentinel */
};

static PyType_Slot empty_slots[] = {
    {Py_tp_new, empty_new},
    {Py_tp_dealloc, empty_dealloc},
    {Py_tp_methods, empty_methods},
    {0, NULL},  /* sentinel */
};

static PyType_Spec empty_spec = {
    .name = "baseline.Empty",
    .basicsize = sizeof(Empty),
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = empty_slots,
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, .m_name = "baseline", .m_size = 0,
};

PyMODINIT_FUNC PyInit_baseline(void) {
    PyObject* m = PyModule_Create(&module);
    if (!m) return NULL;
    PyObject* type = PyType_FromSpec(&empty_spec);
    if (!type || PyModule_AddObjectRef(m, "Empty", type) < 0) {
        Py_XDECREF(type);
        Py_DECREF(m);
        return NULL;
    }
    Py_DECREF(type);
    return m;
}
