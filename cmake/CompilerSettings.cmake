if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The libraries look for each other in their own folder, so the build tree keeps them together as well.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The subfolder that holds this system's half of platform/ and of the tests.
if(WIN32)
  set(QX_SYSTEM windows)
else()
  set(QX_SYSTEM posix)
endif()

add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wformat -Wformat-security
  -Wno-missing-field-initializers
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
  $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Wthread-safety>
  $<$<BOOL:${QX_WERROR}>:-Werror>
  # Source positions in logs name a file of the project, not of the machine that built it.
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(WIN32)
  # The compiler's runtime is linked in, so that the DLLs need only each other and Windows' own.
  add_link_options(-static)
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
else()
  add_compile_options(-fstack-protector-strong -fno-plt -fno-semantic-interposition)
  add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack)
endif()

if(QX_SANITIZE)
  add_compile_options(-fsanitize=${QX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QX_SANITIZE})
endif()

if(QX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
