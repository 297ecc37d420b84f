# The application registry: which executable (and, for add-ons, which image)
# a signature names. The build writes one file per signature into
# ${CMAKE_BINARY_DIR}/registry/apps/, named by the signature with every '/'
# turned into '+', holding "executable=PATH" and, when given, "image=PATH"
# and "flags=N" (the application flags of Roster.h).
# libbe finds the folder beside the lib/ folder it was loaded from.
#
# vrn_register_app(SIGNATURE sig TARGET exe-target [IMAGE library-target]
#                  [FLAGS n])
function(vrn_register_app)
	cmake_parse_arguments(R "" "SIGNATURE;TARGET;IMAGE;FLAGS" "" ${ARGN})
	string(REPLACE "/" "+" _file "${R_SIGNATURE}")
	set(_content "signature=${R_SIGNATURE}\n")
	if(R_TARGET)
		string(APPEND _content "executable=$<TARGET_FILE:${R_TARGET}>\n")
	endif()
	if(R_IMAGE)
		string(APPEND _content "image=$<TARGET_FILE:${R_IMAGE}>\n")
	endif()
	if(DEFINED R_FLAGS)
		string(APPEND _content "flags=${R_FLAGS}\n")
	endif()
	file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/registry/apps/${_file}
		CONTENT "${_content}")
endfunction()
