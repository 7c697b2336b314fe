#pragma once
// GCC 12 false positives, silenced around the one statement that shows each.
//
// With optimisation, GCC 12 inlines std::string's copy into a statement that
// builds or assigns a short string ("\r" + MessageLine(...) + "\r",
// s = "\n") and then warns that the copy may overlap itself, exceed the
// largest object or leave the string's buffer (-Wrestrict,
// -Wstringop-overflow, -Wstringop-overread, -Warray-bounds; GCC bug 105329
// and its relatives):
// the sizes it reasons about belong to paths that cannot happen. Which
// statements it picks changes with the inlining (32-bit, precompiled
// headers, sanitizers). clang has no such warnings.
//
//   KESTRIX_GCC_STRING_COPY_BEGIN
//   text = "\r" + MessageLine(why) + "\r";
//   KESTRIX_GCC_STRING_COPY_END
#if defined(__GNUC__) && !defined(__clang__)
#define KESTRIX_GCC_STRING_COPY_BEGIN                                                                                  \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")                                    \
        _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                                                   \
            _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")                                               \
                _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")
#define KESTRIX_GCC_STRING_COPY_END _Pragma("GCC diagnostic pop")
#else
#define KESTRIX_GCC_STRING_COPY_BEGIN
#define KESTRIX_GCC_STRING_COPY_END
#endif

// GCC 12 also reports the strings of a local table of structs as maybe used
// uninitialized when the table is destroyed at the end of the function
// (-Wmaybe-uninitialized, 32-bit build): the destructor it inlines runs only
// for elements that were constructed. The pair goes around the function.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTRIX_GCC_TABLE_DESTRUCTOR_BEGIN                                                                             \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define KESTRIX_GCC_TABLE_DESTRUCTOR_END _Pragma("GCC diagnostic pop")
#else
#define KESTRIX_GCC_TABLE_DESTRUCTOR_BEGIN
#define KESTRIX_GCC_TABLE_DESTRUCTOR_END
#endif
