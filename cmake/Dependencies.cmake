# Everything is found on the machine; the build downloads nothing.
find_package(Threads REQUIRED)

find_path(NETTLE_INCLUDE_DIR nettle/arctwo.h REQUIRED)
find_library(NETTLE_LIBRARY nettle REQUIRED)
add_library(Nettle::Nettle UNKNOWN IMPORTED)
set_target_properties(Nettle::Nettle PROPERTIES
  IMPORTED_LOCATION ${NETTLE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${NETTLE_INCLUDE_DIR})

# Only a header, and one that serves every system: a cross build takes the build machine's copy.
find_path(PKCS11_INCLUDE_DIR p11-kit/pkcs11.h
  PATHS /usr/include /usr/local/include PATH_SUFFIXES p11-kit-1 CMAKE_FIND_ROOT_PATH_BOTH REQUIRED)
add_library(Pkcs11::Header INTERFACE IMPORTED)
set_target_properties(Pkcs11::Header PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${PKCS11_INCLUDE_DIR})
