# The installed layout (cmake --install build --prefix P), by GNUInstallDirs:
#
#   P/bin/                      the commands a person types: Vrennel,
#                               vrennel-email-prefs, vrennel-session
#   P/lib/vrennel/              the kits' libraries and Vrennel's image
#   P/lib/vrennel/registry/apps the application registry, with paths
#                               relative to the registry folder
#   P/libexec/vrennel/          the services (Deskbar, mail_daemon,
#                               email-prefs) and tools (session, hey,
#                               message, display)
#   P/share/vrennel/            the autostart entry's template
#   P/share/applications, icons, metainfo, man: the desktop's files
#
# Every binary finds the libraries through an $ORIGIN-relative RUNPATH, and
# every path the kits compute at run time starts from the folder the kits'
# library was loaded from, so the installed tree may be moved as a whole.
# The build tree keeps its own layout (bin/, lib/, registry/).
include(GNUInstallDirs)

set(VRN_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/vrennel)
set(VRN_INSTALL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/vrennel)
set(VRN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vrennel)
set(VRN_INSTALL_REGISTRYDIR ${VRN_INSTALL_LIBDIR}/registry/apps)

# vrn_relative_path(OUT FROM TO): the path from one installed folder to an
# installed file or folder, both relative to the prefix. The prefix itself
# drops out, so the result holds for any --prefix and for a moved tree.
function(vrn_relative_path out from to)
	file(RELATIVE_PATH _path /prefix/${from} /prefix/${to})
	if(_path STREQUAL "")
		set(_path .)
	endif()
	set(${out} ${_path} PARENT_SCOPE)
endfunction()

# The autostart template, found by the session tool from its own folder: in
# the installed tree from libexec/vrennel, in the build tree from bin/.
vrn_relative_path(VRN_AUTOSTART_FROM_LIBEXEC ${VRN_INSTALL_LIBEXECDIR}
	${VRN_INSTALL_DATADIR}/vrennel-autostart.desktop)
set(VRN_AUTOSTART_FROM_BUILD_BIN ../share/vrennel/vrennel-autostart.desktop)

# vrn_install(TARGET target KIND bin|libexec|lib [RENAME_LINK name])
# Installs a built target into its place with the RUNPATH that finds the
# kits' libraries from there. RENAME_LINK adds a symbolic link in P/bin
# under that name to a program installed into libexec (a command whose
# build name could clash with other programs).
function(vrn_install)
	cmake_parse_arguments(I "" "TARGET;KIND;RENAME_LINK" "" ${ARGN})
	if(I_KIND STREQUAL "bin")
		set(_dir ${CMAKE_INSTALL_BINDIR})
	elseif(I_KIND STREQUAL "libexec")
		set(_dir ${VRN_INSTALL_LIBEXECDIR})
	elseif(I_KIND STREQUAL "lib")
		set(_dir ${VRN_INSTALL_LIBDIR})
	else()
		message(FATAL_ERROR "vrn_install: unknown KIND ${I_KIND}")
	endif()
	vrn_relative_path(_rpath ${_dir} ${VRN_INSTALL_LIBDIR})
	if(_rpath STREQUAL ".")
		set(_rpath "$ORIGIN")
	else()
		set(_rpath "$ORIGIN/${_rpath}")
	endif()
	# The RUNPATH is written by the link and never grown afterwards. Left to
	# itself CMake would make room for the installed one by padding the
	# build tree's with empty entries, and the loader reads an empty entry
	# as the current folder: every start would look for libstdc++ and the
	# rest in whatever folder it was started from. Instead a library gets
	# its installed RUNPATH from the start ($ORIGIN finds its neighbours in
	# the build tree's lib/ as well), and a program the build tree's lib/
	# folder, lengthened with trailing slashes (which the loader drops) to
	# hold the installed one, written over it when it is installed.
	if(I_KIND STREQUAL "lib")
		set(_build_rpath "${_rpath}")
	else()
		set(_build_rpath "${CMAKE_BINARY_DIR}/lib")
		string(LENGTH "${_rpath}" _wanted)
		string(LENGTH "${_build_rpath}" _length)
		while(_length LESS _wanted)
			string(APPEND _build_rpath "/")
			math(EXPR _length "${_length} + 1")
		endwhile()
	endif()
	set_target_properties(${I_TARGET} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
		INSTALL_RPATH "${_build_rpath}" VRN_INSTALL_DIR ${_dir})
	if(I_KIND STREQUAL "lib")
		install(TARGETS ${I_TARGET} LIBRARY DESTINATION ${_dir}
			NAMELINK_SKIP)
	else()
		install(TARGETS ${I_TARGET} RUNTIME DESTINATION ${_dir})
	endif()
	if(NOT I_KIND STREQUAL "lib")
		install(CODE "
			file(RPATH_CHANGE
				FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_dir}/$<TARGET_FILE_NAME:${I_TARGET}>\"
				OLD_RPATH \"${_build_rpath}\" NEW_RPATH \"${_rpath}\")")
	endif()
	# A stripped copy loses the resources appended after the link
	# (cmake/Resources.cmake): they go back on after the strip.
	if(NOT I_KIND STREQUAL "lib")
		install(CODE "
			set(_definition \"$<TARGET_PROPERTY:${I_TARGET},VRN_RESOURCE_DEFINITION>\")
			set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_dir}/$<TARGET_FILE_NAME:${I_TARGET}>\")
			if(CMAKE_INSTALL_DO_STRIP AND _definition)
				execute_process(COMMAND \"$<TARGET_FILE:rc>\" -o \"\${_file}\"
					--append \"\${_definition}\" RESULT_VARIABLE _result)
				if(NOT _result EQUAL 0)
					message(FATAL_ERROR \"rc could not put the resources back on \${_file}\")
				endif()
			endif()")
	endif()
	if(I_RENAME_LINK)
		vrn_relative_path(_target ${CMAKE_INSTALL_BINDIR}
			${_dir}/$<TARGET_FILE_NAME:${I_TARGET}>)
		install(CODE "
			set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${I_RENAME_LINK}\")
			file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
			file(REMOVE \"\${_link}\")
			message(STATUS \"Installing: \${_link} -> ${_target}\")
			file(CREATE_LINK \"${_target}\" \"\${_link}\" SYMBOLIC)")
	endif()
endfunction()

# The installed registry: one file per registered signature whose programs
# are installed, written by vrn_register_app into registry-install/apps.
install(DIRECTORY ${CMAKE_BINARY_DIR}/registry-install/apps/
	DESTINATION ${VRN_INSTALL_REGISTRYDIR})
