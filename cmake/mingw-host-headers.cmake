# The cross build takes the two header-only libraries of the vesk tool from
# the build machine's Debian packages (libcli11-dev, rapidjson-dev). Only
# their own folders are offered to the compiler, never the whole
# /usr/include, whose other headers belong to the build machine.
set(VESK_HOST_INCLUDE /usr/include CACHE PATH "Where the build machine keeps CLI11 and RapidJSON")
set(vesk_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir CLI rapidjson)
  if(NOT EXISTS ${VESK_HOST_INCLUDE}/${dir})
    message(FATAL_ERROR "${VESK_HOST_INCLUDE}/${dir} is missing (apt-get install libcli11-dev rapidjson-dev)")
  endif()
  file(MAKE_DIRECTORY ${vesk_host_headers})
  file(CREATE_LINK ${VESK_HOST_INCLUDE}/${dir} ${vesk_host_headers}/${dir} SYMBOLIC)
endforeach()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vesk_host_headers})
endif()
set(RAPIDJSON_INCLUDE_DIRS ${vesk_host_headers})
