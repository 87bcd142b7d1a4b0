// The one libstdc++ entry point newer than the wheel's manylinux tag allows.
//
// g++ 12's allocators call std::__throw_bad_array_new_length() when a size
// cannot be proven small, and libstdc++ exports it only from GLIBCXX_3.4.29
// on: a vector copied anywhere in the module would then need a libstdc++
// newer than manylinux_2_24's. The module carries its own definition (hidden,
// like every symbol here but PyInit_vorpane), throwing what the library's does.

#include <new>

namespace std {

[[noreturn]] void __throw_bad_array_new_length() { throw bad_array_new_length(); }

}  // namespace std
