# vrn_add_resources(TARGET DEFINITION)
# Builds the resource definition (a text file, see docs/resources-format.md)
# with the `rc` tool and appends the resources to TARGET's file whenever the
# target was linked anew or the definition changed, so the executable or
# library carries its signature, flags, version and icons and stays
# runnable. DEFINITION is relative to the calling folder. It may be called
# from any folder, and more than once for a target (the first call wins):
# the work is a target of its own, TARGET-resources, built by default.
function(vrn_add_resources target definition)
	if(TARGET ${target}-resources)
		return()
	endif()
	get_filename_component(_def ${definition} ABSOLUTE
		BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
	set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.stamp)
	# rc replaces resources appended before, so running it again on an
	# unchanged file is harmless.
	add_custom_command(OUTPUT ${_stamp}
		COMMAND $<TARGET_FILE:rc> -o $<TARGET_FILE:${target}> --append ${_def}
		COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
		DEPENDS ${target} rc ${_def}
		COMMENT "Adding resources from ${definition} to ${target}"
		VERBATIM)
	add_custom_target(${target}-resources ALL DEPENDS ${_stamp})
	# Stripping an installed copy (cmake --install --strip, cpack) cuts
	# the appended resources off; vrn_install appends them again.
	set_target_properties(${target} PROPERTIES VRN_RESOURCE_DEFINITION ${_def})
endfunction()
