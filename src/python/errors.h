// Errors of the call frame, and faults of the core turned into InternalFault.
#pragma once

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string_view>

#include "board/fault.h"

namespace vorpane::python {

// "'int' object cannot be converted to 'PyString'"
inline bool conversion_error(PyObject* object, const char* target) {
    PyObject* name = PyType_GetQualName(Py_TYPE(object));
    if (!name) {
        PyErr_Clear();
        name = PyUnicode_FromString("<failed to extract type name>");
        if (!name) return false;
    }
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", name, target);
    Py_DECREF(name);
    return false;
}

// A conversion that failed with exactly TypeError names its argument; every
// other exception passes unchanged.
inline void prefix_argument_name(const char* name) {
    PyObject* error = PyErr_GetRaisedException();
    if (Py_TYPE(error) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_SetRaisedException(error);
        return;
    }
    PyObject* renamed = PyUnicode_FromFormat("argument '%s': %S", name, error);
    if (!renamed) {
        Py_DECREF(error);
        return;
    }
    PyErr_SetObject(PyExc_TypeError, renamed);
    Py_DECREF(renamed);
    PyObject* replacement = PyErr_GetRaisedException();
    PyException_SetCause(replacement, PyException_GetCause(error));
    Py_DECREF(error);
    PyErr_SetRaisedException(replacement);
}

// The exception of every fault. It derives from BaseException, like
// SystemExit, so that an `except Exception` handler lets it through.
inline PyObject* internal_fault_type() {
    static PyObject* type = nullptr;
    if (!type) {
        type = PyErr_NewExceptionWithDoc(
            "builtins.InternalFault",
            "Raised when vorpane's native code meets data it cannot handle.\n\n"
            "Like SystemExit, it derives from BaseException rather than Exception,\n"
            "so it normally travels to the top of the stack and ends the interpreter.",
            PyExc_BaseException, nullptr);
    }
    return type;
}

// ---------------------------------------------------------------------------
// The fault report: one line on standard error whatever the message holds.
// Messages quote outside text (a whole FEN, say), so control characters,
// line and direction marks and bytes that are not UTF-8 are escaped, and a
// long text is cut with the count of bytes left out. The line is built in a
// buffer of fixed size: reporting allocates nothing, as it runs inside the
// frame's handler.

// The length of the valid UTF-8 sequence at text[i] (its character in `c`),
// or 0 when the bytes there are not one.
inline std::size_t utf8_length(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // overlong forms, surrogates and code points past U+10FFFF
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    return length;
}

// Characters that move the cursor, end the line, drive the terminal or turn
// the direction of the text after them.
inline bool unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The escape of one character into `out`: \n, \r, \t and \\ by name, the
// other ASCII ones as \xNN, the rest as \uNNNN (\xNN alone is a byte that is
// not UTF-8). Returns its size.
inline std::size_t escape(char32_t c, char (&out)[8]) {
    const char* named = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                      : c == '\t' ? "\\t" : nullptr;
    const int size = named ? std::snprintf(out, sizeof out, "%s", named)
                   : c < 0x80 ? std::snprintf(out, sizeof out, "\\x%02x", static_cast<unsigned>(c))
                              : std::snprintf(out, sizeof out, "\\u%04x", static_cast<unsigned>(c));
    return static_cast<std::size_t>(size);
}

class ReportLine {
public:
    void add(std::string_view raw) {
        const std::size_t n = std::min(raw.size(), chars_.size() - size_);
        std::copy_n(raw.data(), n, chars_.data() + size_);
        size_ += n;
    }

    // Appends `text` escaped; past `limit` bytes of the line it is cut, and
    // the mark says how many bytes of the text were left out.
    void quote(std::string_view text, std::size_t limit) {
        const std::size_t end = std::min(size_ + limit, chars_.size() - CUT_MARK);
        for (std::size_t i = 0; i < text.size();) {
            char unit[8];
            char32_t c = 0;
            std::size_t length = utf8_length(text, i, c), size = length;
            if (length == 0) {
                length = 1;
                size = static_cast<std::size_t>(std::snprintf(
                    unit, sizeof unit, "\\x%02x", static_cast<unsigned char>(text[i])));
            } else if (c == '\\' || unprintable(c)) {
                size = escape(c, unit);
            } else {
                std::copy_n(text.data() + i, length, unit);
            }
            if (size_ + size > end) {
                size_ += static_cast<std::size_t>(
                    std::snprintf(chars_.data() + size_, chars_.size() - size_,
                                  "... [%zu more bytes]", text.size() - i));
                return;
            }
            add({unit, size});
            i += length;
        }
    }

    // One write, so that the reports of two threads do not interleave.
    void write(std::FILE* stream) const { std::fwrite(chars_.data(), 1, size_, stream); }

private:
    static constexpr std::size_t CUT_MARK = 48;  // "... [N more bytes]", N up to 20 digits
    std::array<char, 1024> chars_{};
    std::size_t size_ = 0;
};

// Reports the fault on standard error, then raises it as InternalFault.
inline PyObject* raise_fault(const Fault& fault) {
    ReportLine line;
    line.add("vorpane fault in ");
    line.quote(fault.where.function_name(), 200);
    line.add(" (");
    line.quote(fault.where.file_name(), 100);
    char number[24];
    const int digits = std::snprintf(number, sizeof number, ":%u): ",
                                      static_cast<unsigned>(fault.where.line()));
    line.add({number, static_cast<std::size_t>(digits)});
    line.quote(fault.message, 500);
    line.add("\n");
    line.write(stderr);
    PyObject* type = internal_fault_type();
    if (!type) return nullptr;
    PyObject* message = PyUnicode_DecodeUTF8(fault.message.data(),
                                             static_cast<Py_ssize_t>(fault.message.size()),
                                             "replace");
    if (!message) return nullptr;
    PyErr_SetObject(type, message);
    Py_DECREF(message);
    return nullptr;
}

// Unreadable outside text becomes ValueError with the reader's message.
inline PyObject* raise_invalid_input(const InvalidInput& error) {
    PyObject* message = PyUnicode_DecodeUTF8(
        error.message.data(), static_cast<Py_ssize_t>(error.message.size()), "replace");
    if (!message) return nullptr;
    PyErr_SetObject(PyExc_ValueError, message);
    Py_DECREF(message);
    return nullptr;
}

// The frame's edge: faults become InternalFault, unreadable input
// ValueError, memory exhaustion MemoryError (a length past what a string or
// a vector can hold too). Nothing else in the binding catches.
template <class Body>
auto guarded(Body body, decltype(body()) on_error) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const Fault& fault) {
        raise_fault(fault);
    } catch (const InvalidInput& error) {
        raise_invalid_input(error);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    }
    return on_error;
}

}  // namespace vorpane::python
