// Whether the build is the checked one (AddressSanitizer), for tests whose fixtures or limits
// differ there.
#pragma once

// GCC says that AddressSanitizer is on through a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER_ON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_ON 1
#endif
#endif
