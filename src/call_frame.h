// The call frame: the one path every Python call takes into the chess core.
//
// It binds positional and keyword arguments to parameter names, takes the
// hold the operation declares on `self`, converts each argument by its C++
// type, runs the operation, converts the result and releases every hold on
// every way out. A Fault thrown by the core becomes InternalFault here and
// nowhere else. Every function the interpreter calls is noexcept, and its
// whole body runs inside guarded(): binding, converting and building error
// texts allocate too, and a std::bad_alloc from any of them is MemoryError.
#pragma once

#include <Python.h>

#include <array>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/binding.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/objects.h"

namespace vorpane::python {

// ---------------------------------------------------------------------------
// Signatures: one trait for every callable the frame binds. Member functions
// count their object as the first parameter, so methods, properties and
// slots read `self` off the front; constructors and module functions use
// the parameters as they stand.

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Result = R;
    using Params = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Params = std::tuple<const C&, A...>;
};

template <class Tuple>
struct SplitSelf;
template <class S, class... A>
struct SplitSelf<std::tuple<S, A...>> {
    using Self = std::remove_cvref_t<S>;
    using Args = std::tuple<A...>;
};

// The class whose object an operation works on, and the arguments after it.
template <class Op>
using SelfOf = typename SplitSelf<typename Signature<Op>::Params>::Self;
template <class Op>
using ArgsAfterSelf = typename SplitSelf<typename Signature<Op>::Params>::Args;

// ---------------------------------------------------------------------------
// Long work on plain data runs without the interpreter lock:
// without_lock<Op> is Op with the lock given up while it runs. The frame has
// taken the holds and converted every argument to a C++ value by then, and
// converts the result once the lock is back, so Op touches no Python object
// and the hold keeps other threads off `self`. A fault thrown inside takes
// the lock back on its way out, before the frame turns it into an error.

class LockReleased {
public:
    LockReleased() : state_(PyEval_SaveThread()) {}
    ~LockReleased() { PyEval_RestoreThread(state_); }
    LockReleased(const LockReleased&) = delete;
    LockReleased& operator=(const LockReleased&) = delete;

private:
    PyThreadState* state_;
};

template <auto Op, class F = decltype(Op)>
struct WithoutLock;
template <auto Op, class R, class... A>
struct WithoutLock<Op, R (*)(A...)> {
    static R run(A... args) {
        LockReleased released;
        return Op(std::forward<A>(args)...);
    }
};
template <auto Op, class R, class C, class... A>
struct WithoutLock<Op, R (C::*)(A...)> {
    static R run(C& self, A... args) {
        LockReleased released;
        return (self.*Op)(std::forward<A>(args)...);
    }
};
template <auto Op, class R, class C, class... A>
struct WithoutLock<Op, R (C::*)(A...) const> {
    static R run(const C& self, A... args) {
        LockReleased released;
        return (self.*Op)(std::forward<A>(args)...);
    }
};

template <auto Op>
inline constexpr auto without_lock = &WithoutLock<Op>::run;

// ---------------------------------------------------------------------------
// Parameter lists as a table row writes them: "name", or "name=default"
// (the default shown in the text signature; the operation, taking an
// optional, applies it), and a lone "*" after which parameters are
// keyword-only.

// The name of one parameter text, null-terminated: "size=400" gives "size".
// The '=' is found by a plain loop: under -fsanitize=undefined GCC 12 no
// longer treats string_view::find over a template argument as a constant.
template <Text P>
inline constexpr auto PARAMETER_NAME = [] {
    constexpr std::size_t end = [] {
        std::size_t n = 0;
        while (n < P.view().size() && P.chars[n] != '=') ++n;
        return n;
    }();
    return Joined<end>{P.view().substr(0, end)};
}();

template <Text... Params>
struct ParameterList {
    static constexpr int marker = [] {
        constexpr std::string_view texts[] = {Params.view()..., ""};
        for (int i = 0; i < static_cast<int>(sizeof...(Params)); ++i)
            if (texts[i] == "*") return i;
        return -1;
    }();
    static constexpr int count = static_cast<int>(sizeof...(Params)) - (marker >= 0);
    // How many parameters may come by position: those before the "*".
    static constexpr int positional = marker >= 0 ? marker : count;
    static constexpr auto names = [] {
        std::array<const char*, sizeof...(Params) + 1> out{};
        int at = 0;
        ((Params.view() != "*" ? (void)(out[at++] = PARAMETER_NAME<Params>.c_str()) : (void)0),
         ...);
        return out;
    }();
};

// Converts the slots in parameter order; the first failure ends the call.
template <class... Args, std::size_t... I>
bool load_all(PyObject* const* slots, const char* const* names,
              std::tuple<typename Converter<Args>::Storage...>& storage,
              std::index_sequence<I...>) {
    bool loaded = true;
    ((loaded = loaded && (Converter<Args>::load(slots[I], std::get<I>(storage)) ||
                          (prefix_argument_name(names[I]), false))),
     ...);
    return loaded;
}

// Takes the hold on `self` (after checking its class), converts the slots
// in parameter order, runs the operation and converts its result.
template <Hold H, class Op, class Fn, class... Args, std::size_t... I>
PyObject* run_with_self(PyObject* self, PyObject* const* slots, const char* const* names, Fn op,
                        std::index_sequence<I...>) {
    using Self = SelfOf<Op>;
    if (!PyObject_TypeCheck(self, PyClass<Self>::type())) {
        conversion_error(self, PyClass<Self>::name);
        return nullptr;
    }
    auto* object = reinterpret_cast<Object<Self>*>(self);
    HoldGuard hold;
    if (!hold.take(object->hold, H)) return nullptr;
    std::tuple<typename Converter<Args>::Storage...> storage;
    if (!load_all<Args...>(slots, names, storage, std::index_sequence<I...>{})) return nullptr;
    return run_and_convert(op, object->value, Converter<Args>::get(std::get<I>(storage))...);
}

// The same without an object: module functions, class methods, constructors.
template <class Fn, class... Args, std::size_t... I>
PyObject* run_free(PyObject* const* slots, const char* const* names, Fn fn,
                   std::index_sequence<I...>) {
    std::tuple<typename Converter<Args>::Storage...> storage;
    if (!load_all<Args...>(slots, names, storage, std::index_sequence<I...>{})) return nullptr;
    return run_and_convert(fn, Converter<Args>::get(std::get<I>(storage))...);
}

template <class Tuple>
struct RequiredCount;
template <class... Args>
struct RequiredCount<std::tuple<Args...>> {
    static constexpr int value = [] {
        constexpr bool optional[] = {Converter<Args>::optional..., true};
        int n = 0;
        while (n < static_cast<int>(sizeof...(Args)) && !optional[n]) ++n;
        return n;
    }();
};

// One bound callable: its arguments (after self, for methods) and the
// parameter list of its table row.
template <class Op, class Tuple, class List>
struct Frame;
template <class Op, class... Args, class List>
struct Frame<Op, std::tuple<Args...>, List> {
    static constexpr int count = sizeof...(Args);
    static constexpr int required = RequiredCount<std::tuple<Args...>>::value;
    static_assert(List::count == count, "one name per parameter");
    static_assert(required <= List::positional, "keyword-only parameters need a default");

    static constexpr Parameters parameters(const char* callable) {
        return {callable, List::names.data(), count, required, List::positional};
    }

    // The common call passes every argument by position: nothing to bind.
    static bool by_position(Py_ssize_t nargs, PyObject* kwnames) {
        return !kwnames && nargs == count && List::positional == count;
    }

    // `op` is the operation, or a callable that runs it (see Direct).
    template <Hold H, class Fn>
    static PyObject* call(PyObject* self, PyObject* const* slots, Fn op) {
        return run_with_self<H, Op, Fn, Args...>(self, slots, List::names.data(), op,
                                                 std::index_sequence_for<Args...>{});
    }
    template <class Fn>
    static PyObject* call_free(PyObject* const* slots, Fn fn) {
        return run_free<Fn, Args...>(slots, List::names.data(), fn,
                                     std::index_sequence_for<Args...>{});
    }
};

// An operation known when compiling, called by name rather than through a
// member pointer: the compiler sees which function runs and may build it in.
template <auto Op>
struct Direct {
    template <class... A>
    decltype(auto) operator()(A&&... a) const {
        return std::invoke(Op, std::forward<A>(a)...);
    }
};

template <auto Op, Text... Params>
using MethodFrame = Frame<decltype(Op), ArgsAfterSelf<decltype(Op)>, ParameterList<Params...>>;
template <auto Op, Text... Params>
using FreeFrame =
    Frame<decltype(Op), typename Signature<decltype(Op)>::Params, ParameterList<Params...>>;

// "Board.get_pieces()", as binding errors name the callable; "read_pgn()"
// for a module function.
template <Text Class, Text Name>
inline constexpr Joined<total_size({Class.view(), ".", Name.view(), "()"})> CALLABLE{
    Class.view(), ".", Name.view(), "()"};
template <Text Name>
inline constexpr Joined<total_size({Name.view(), "()"})> FUNCTION_CALLABLE{Name.view(), "()"};

// Binds vectorcall arguments to the row's parameters, then runs `call` on
// the filled slots.
template <class F, class Call>
PyObject* bind_and_call(const char* callable, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Call call) {
    if (F::by_position(nargs, kwnames)) return call(args);
    const Parameters params = F::parameters(callable);
    std::array<PyObject*, F::count + 1> slots{};
    if (!bind_fastcall(params, args, nargs, kwnames, slots.data())) return nullptr;
    return call(slots.data());
}

// A method with parameters, called with the vectorcall convention.
template <Text Class, Text Name, auto Op, Hold H, Text... Params>
PyObject* fast_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) noexcept {
    using F = MethodFrame<Op, Params...>;
    return guarded(
        [&] {
            return bind_and_call<F>(CALLABLE<Class, Name>.c_str(), args, nargs, kwnames,
                                    [&](PyObject* const* slots) {
                                        return F::template call<H>(self, slots, Direct<Op>{});
                                    });
        },
        nullptr);
}

// A method without parameters; the interpreter refuses any argument.
template <auto Op, Hold H>
PyObject* no_arg_method(PyObject* self, PyObject*) noexcept {
    return guarded([&] { return MethodFrame<Op>::template call<H>(self, nullptr, Direct<Op>{}); },
                   nullptr);
}

// str() and repr(): one operation for both slots.
template <auto Op, Hold H>
PyObject* text_slot(PyObject* self) noexcept {
    return no_arg_method<Op, H>(self, nullptr);
}

// A module function or class method with parameters: no object, no hold.
template <const char* const* Callable, auto Op, Text... Params>
PyObject* fast_function(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) noexcept {
    using F = FreeFrame<Op, Params...>;
    return guarded(
        [&] {
            return bind_and_call<F>(*Callable, args, nargs, kwnames, [](PyObject* const* slots) {
                return F::call_free(slots, Op);
            });
        },
        nullptr);
}

template <auto Op>
PyObject* no_arg_function(PyObject*, PyObject*) noexcept {
    return guarded([] { return FreeFrame<Op>::call_free(nullptr, Op); }, nullptr);
}

// One row of a table, its documentation the text signature: "$self" for
// methods, "$module" for module functions, "$type" for class methods. The
// entry takes no arguments when the row names no parameters, else the
// vectorcall arguments.
template <Text Name, Text Receiver, auto Entry, int Flags, Text... Params>
constexpr PyMethodDef table_row() {
    using Doc = MethodText<Name, Receiver, Params...>;
    constexpr int calling = sizeof...(Params) == 0 ? METH_NOARGS : METH_FASTCALL | METH_KEYWORDS;
    return {Name.chars, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry)),
            Flags | calling, Doc::doc.c_str()};
}

template <Text Class, Text Name, auto Op, Hold H, Text... Params>
constexpr PyMethodDef method() {
    if constexpr (sizeof...(Params) == 0)
        return table_row<Name, "$self", no_arg_method<Op, H>, 0>();
    else
        return table_row<Name, "$self", fast_method<Class, Name, Op, H, Params...>, 0, Params...>();
}

// The name a free callable's binding errors give, as a static pointer the
// template argument of fast_function can name.
template <Text Class, Text Name>
inline constexpr const char* CLASS_CALLABLE_NAME = CALLABLE<Class, Name>.c_str();
template <Text Name>
inline constexpr const char* FUNCTION_CALLABLE_NAME = FUNCTION_CALLABLE<Name>.c_str();

template <const char* const* Callable, auto Op, int Flags, Text Name, Text Receiver,
          Text... Params>
constexpr PyMethodDef free_row() {
    if constexpr (sizeof...(Params) == 0)
        return table_row<Name, Receiver, no_arg_function<Op>, Flags>();
    else
        return table_row<Name, Receiver, fast_function<Callable, Op, Params...>, Flags,
                         Params...>();
}

// A module-level function: read_pgn(source, *, start=0).
template <Text Name, auto Op, Text... Params>
constexpr PyMethodDef function() {
    return free_row<&FUNCTION_CALLABLE_NAME<Name>, Op, 0, Name, "$module", Params...>();
}

// A class method: Move.from_uci(text). The class itself is not passed on,
// since our classes cannot be subclassed.
template <Text Class, Text Name, auto Op, Text... Params>
constexpr PyMethodDef class_method() {
    return free_row<&CLASS_CALLABLE_NAME<Class, Name>, Op, METH_CLASS, Name, "$type",
                    Params...>();
}

// ---------------------------------------------------------------------------
// Properties: read under a shared hold; written by converting the value
// first and only then taking the exclusive hold, so a refused value
// changes nothing. The setter runs in the guarded path like any method.

template <auto Get>
PyObject* property_getter(PyObject* self, void*) noexcept {
    return no_arg_method<Get, Hold::shared>(self, nullptr);
}

template <Text Name, auto Set>
int property_setter(PyObject* self, PyObject* value, void*) noexcept {
    using Self = SelfOf<decltype(Set)>;
    using Value = std::tuple_element_t<0, ArgsAfterSelf<decltype(Set)>>;
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    return guarded(
        [&] {
            typename Converter<Value>::Storage storage{};
            if (!Converter<Value>::load(value, storage)) {
                prefix_argument_name(Name.chars);
                return -1;
            }
            if (!PyObject_TypeCheck(self, PyClass<Self>::type())) {
                conversion_error(self, PyClass<Self>::name);
                return -1;
            }
            auto* object = reinterpret_cast<Object<Self>*>(self);
            HoldGuard hold;
            if (!hold.take(object->hold, Hold::exclusive)) return -1;
            Set(object->value, Converter<Value>::get(storage));
            return 0;
        },
        -1);
}

template <Text Name, auto Get, auto Set>
constexpr PyGetSetDef property() {
    return {Name.chars, property_getter<Get>, property_setter<Name, Set>, "", nullptr};
}

// A read-only property: assigning to it raises AttributeError.
template <Text Name, auto Get>
constexpr PyGetSetDef property() {
    return {Name.chars, property_getter<Get>, nullptr, "", nullptr};
}

// ---------------------------------------------------------------------------
// Constructors: bind and convert, then let the core build the value in the
// object's block (a fault means no object at all).

template <Text Class, auto Make, Text... Params>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    using F = FreeFrame<Make, Params...>;
    return guarded(
        [&]() -> PyObject* {
            const Parameters params = F::parameters(CALLABLE<Class, "__new__">.c_str());
            std::array<PyObject*, F::count + 1> slots{};
            if (!bind_tuple(params, args, kwargs, slots.data())) return nullptr;
            // The value is built in the object's block; a fault gives the block back.
            auto make = [type](auto&&... values) -> PyObject* {
                return new_object_in_place(
                    type, [&] { return Make(std::forward<decltype(values)>(values)...); });
            };
            return F::call_free(slots.data(), make);
        },
        nullptr);
}

}  // namespace vorpane::python
