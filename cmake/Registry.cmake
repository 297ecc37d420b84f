# The application registry: which executable (and, for add-ons, which image)
# a signature names. The build writes one file per signature into
# ${CMAKE_BINARY_DIR}/registry/apps/, named by the signature with every '/'
# turned into '+', holding "executable=PATH" and, when given, "image=PATH"
# and "flags=N" (the application flags of Roster.h).
# libbe finds the folder beside the lib/ folder it was loaded from.
#
# The installed registry (cmake/Install.cmake) holds the same entries for
# the targets that vrn_install places, with paths relative to the registry
# folder, so an installed tree works wherever it is moved. Entries of
# targets that are not installed (test applications) are left out of it.
#
# vrn_register_app(SIGNATURE sig TARGET exe-target [IMAGE library-target]
#                  [FLAGS n])
# The lines of one entry; path_of is "build" (the built files' absolute
# paths) or "installed" (paths from the installed registry folder).
function(_vrn_registry_entry out path_of signature target image flags)
	if(path_of STREQUAL "build")
		set(_exe "$<TARGET_FILE:${target}>")
		set(_img "$<TARGET_FILE:${image}>")
	else()
		file(RELATIVE_PATH _up /prefix/${VRN_INSTALL_REGISTRYDIR} /prefix)
		string(REGEX REPLACE "/$" "" _up "${_up}")
		set(_exe "${_up}/$<TARGET_PROPERTY:${target},VRN_INSTALL_DIR>/$<TARGET_FILE_NAME:${target}>")
		set(_img "${_up}/$<TARGET_PROPERTY:${image},VRN_INSTALL_DIR>/$<TARGET_FILE_NAME:${image}>")
	endif()
	set(_content "signature=${signature}\n")
	if(target)
		string(APPEND _content "executable=${_exe}\n")
	endif()
	if(image)
		string(APPEND _content "image=${_img}\n")
	endif()
	if(NOT flags STREQUAL "")
		string(APPEND _content "flags=${flags}\n")
	endif()
	set(${out} "${_content}" PARENT_SCOPE)
endfunction()

function(vrn_register_app)
	cmake_parse_arguments(R "" "SIGNATURE;TARGET;IMAGE;FLAGS" "" ${ARGN})
	string(REPLACE "/" "+" _file "${R_SIGNATURE}")
	_vrn_registry_entry(_built build "${R_SIGNATURE}" "${R_TARGET}"
		"${R_IMAGE}" "${R_FLAGS}")
	file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/registry/apps/${_file}
		CONTENT "${_built}")
	_vrn_registry_entry(_installed installed "${R_SIGNATURE}" "${R_TARGET}"
		"${R_IMAGE}" "${R_FLAGS}")
	file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/registry-install/apps/${_file}
		CONTENT "${_installed}"
		CONDITION $<BOOL:$<TARGET_PROPERTY:${R_TARGET},VRN_INSTALL_DIR>>)
endfunction()
