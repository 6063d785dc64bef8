# Writes the compiled settings from a deployment file (cmake -P).
#   DEPLOYMENT_FILE  the deployment file (see deployments/loopback.cmake)
#   DEV_ROOTS        the development CA's PEM, used when the file names none
#   TEMPLATE         compiled_settings.cpp.in
#   OUTPUT           the source to write
include(${DEPLOYMENT_FILE})
get_filename_component(DEPLOYMENT_FILE_NAME ${DEPLOYMENT_FILE} NAME)

function(bytes_of var hex expected_length)
  string(LENGTH "${hex}" n)
  math(EXPR expected_hex "${expected_length} * 2")
  if(NOT n EQUAL expected_hex OR NOT hex MATCHES "^[0-9a-fA-F]*$")
    message(FATAL_ERROR "${DEPLOYMENT_FILE}: ${var} must be ${expected_length} bytes in hex")
  endif()
  string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," out "${hex}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

bytes_of(REPORT_BLOCK "${TAVA_DEPLOY_REPORT_KEY_BLOCK}" 56)
bytes_of(REPORT_CONSTANT "${TAVA_DEPLOY_REPORT_KEY_CONSTANT}" 32)
bytes_of(SIGNING_BLOCK "${TAVA_DEPLOY_SIGNING_KEY_BLOCK}" 88)
bytes_of(SIGNING_CONSTANT "${TAVA_DEPLOY_SIGNING_KEY_CONSTANT}" 32)
string(LENGTH "${TAVA_DEPLOY_ACCESS_ID}" id_length)
if(NOT id_length EQUAL 22)
  message(FATAL_ERROR "${DEPLOYMENT_FILE}: TAVA_DEPLOY_ACCESS_ID must be 22 characters")
endif()
foreach(url TAVA_DEPLOY_REPORT_URL TAVA_DEPLOY_VALIDATION_URL)
  if(NOT ${url} MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "${DEPLOYMENT_FILE}: ${url} must be an https origin without a path")
  endif()
endforeach()

if(TAVA_DEPLOY_TRUSTED_ROOTS)
  file(READ ${TAVA_DEPLOY_TRUSTED_ROOTS} ROOTS_PEM)
else()
  file(READ ${DEV_ROOTS} ROOTS_PEM)
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
