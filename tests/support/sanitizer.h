// Whether the tests are built with AddressSanitizer: GCC says so through a macro, clang through
// __has_feature.
#ifndef TESTS_SUPPORT_SANITIZER_H
#define TESTS_SUPPORT_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER_ON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_ON 1
#endif
#endif

#endif
