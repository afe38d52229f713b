# Values that must match a deployment's stored secrets and policy servers. They feed QxDeployment.h.
set(QX_DEFAULT_KEY_CONSTANT "5b1e9c47d2a3086f74c1e5b9320dfa8e61479cb3d05a2ef8" CACHE STRING
  "Constant behind the default key of {RC2} secrets: 48 hex digits")
set(QX_DEFAULT_KEY_PAD "a7319e5cd4086b" CACHE STRING
  "Pad combined with that constant: pairs of hex digits, may be empty")
set(QX_HANDSHAKE_CHECK_MASK 90 CACHE STRING "Mask of the protocol 4 check answer: 1 to 255")
set(QX_HANDSHAKE_V3_CHECK_BYTE 165 CACHE STRING "Byte of the protocol 3 check answer: 0 to 255")

# Sets <name>_BYTES to the hex digits of <name> as a C++ initializer list, and <name>_SIZE to their count.
function(qx_bytes_setting name)
  if(NOT "${${name}}" MATCHES "^([0-9A-Fa-f][0-9A-Fa-f])*$")
    message(FATAL_ERROR "${name} must be pairs of hex digits")
  endif()
  string(REGEX REPLACE "(..)" "0x\\1, " bytes "${${name}}")
  string(LENGTH "${${name}}" digits)
  math(EXPR size "${digits} / 2")
  set(${name}_BYTES "${bytes}" PARENT_SCOPE)
  set(${name}_SIZE ${size} PARENT_SCOPE)
endfunction()

function(qx_byte_setting name lowest)
  if(NOT "${${name}}" MATCHES "^(0|[1-9][0-9]*)$" OR "${${name}}" LESS lowest OR "${${name}}" GREATER 255)
    message(FATAL_ERROR "${name} must be a decimal number from ${lowest} to 255")
  endif()
endfunction()

qx_bytes_setting(QX_DEFAULT_KEY_CONSTANT)
if(NOT QX_DEFAULT_KEY_CONSTANT_SIZE EQUAL 24)
  message(FATAL_ERROR "QX_DEFAULT_KEY_CONSTANT must be 48 hex digits")
endif()
qx_bytes_setting(QX_DEFAULT_KEY_PAD)
qx_byte_setting(QX_HANDSHAKE_CHECK_MASK 1)
qx_byte_setting(QX_HANDSHAKE_V3_CHECK_BYTE 0)

configure_file(${CMAKE_CURRENT_LIST_DIR}/QxDeployment.h.in ${PROJECT_BINARY_DIR}/generated/QxDeployment.h @ONLY)
