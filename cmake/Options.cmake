# Warnings, sanitizers and helpers shared by every target.

add_compile_options(-Wall -Wextra -Wno-multichar -Wno-unused-parameter)
# A library's calls to its own functions are bound when it is linked, not
# looked up by the loader at every start: the kits' libraries export
# thousands of C++ symbols, and every program that loads them paid for the
# look-ups. Nothing interposes on the kits' functions (data, such as type
# information, stays shared).
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,-Bsymbolic-functions")
# Each program and library carries the parts of the C++ library it uses,
# private to it (--exclude-libs keeps them out of the library's exports), and
# none loads libstdc++.so: loading and relocating that alone cost every
# command about as much as a whole run of /bin/true (some 2,700 symbol
# relocations and the copy-on-write faults of its tables). The unwinder
# stays the one shared libgcc_s, so an exception thrown in one object and
# caught in another meets a single unwinder. The sanitizer runtimes expect
# the shared C++ library (their operator new replaces its own), so those
# builds keep it, and so do the benchmarks (bench/CMakeLists.txt), whose
# Google Benchmark library is linked to it.
# And a library is loaded only by what uses it (--as-needed): the compiler
# driver adds libm to every link, and loading it costs a command a tenth of
# a /bin/true.
if(NOT VRN_SANITIZE AND NOT VRN_FUZZ)
	set(VRN_PRIVATE_CXX_LIBRARY -static-libstdc++)
	set(CMAKE_EXE_LINKER_FLAGS
		"${CMAKE_EXE_LINKER_FLAGS} ${VRN_PRIVATE_CXX_LIBRARY} -Wl,--as-needed")
	set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} \
${VRN_PRIVATE_CXX_LIBRARY} -Wl,--exclude-libs,libstdc++.a -Wl,--as-needed")
endif()
if(VRN_WERROR)
	add_compile_options(-Werror)
endif()

# Fuzzing builds instrument every library for coverage, so the fuzzers see
# the kits' code paths and not only their own entry points.
if(VRN_FUZZ)
	add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -g)
	add_link_options(-fsanitize=address,undefined)
endif()

if(VRN_SANITIZE)
	add_compile_options(-fsanitize=${VRN_SANITIZE} -fno-omit-frame-pointer -g)
	add_link_options(-fsanitize=${VRN_SANITIZE})
	if(VRN_SANITIZE MATCHES "undefined")
		add_compile_options(-fno-sanitize-recover=undefined)
	endif()
endif()

# vrn_add_gtest(NAME SOURCES... [LIBS libs...] [LABELS labels...] [TIMEOUT s]
#               [DISPLAY headless|x11])
# One GoogleTest executable registered as one CTest test. Tests labelled
# "threaded" also run under ThreadSanitizer; every test gets a fresh HOME and
# XDG folders from tests/support/isolate.
function(vrn_add_gtest name)
	cmake_parse_arguments(T "" "TIMEOUT;DISPLAY" "SOURCES;LIBS;LABELS" ${ARGN})
	add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
	target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main
		Threads::Threads ${T_LIBS})
	target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
	set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
		${CMAKE_BINARY_DIR}/tests)
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 120)
	endif()
	# Tests run on the headless display whatever $DISPLAY the developer
	# has; the X11 tests say DISPLAY x11 and start an X server of their own.
	if(NOT T_DISPLAY)
		set(T_DISPLAY headless)
	endif()
	add_test(NAME ${name}
		COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolate $<TARGET_FILE:${name}>)
	set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
		LABELS "${T_LABELS}"
		ENVIRONMENT "VRN_BUILD_DIR=${CMAKE_BINARY_DIR};VRN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VRN_TEST_TIMEOUT=${T_TIMEOUT};BEKITS_DISPLAY=${T_DISPLAY}")
endfunction()

# vrn_add_script_test(NAME SCRIPT [LABELS ...] [TIMEOUT s] [DISPLAY d]): a shell test run
# in an isolated HOME, with the build folder in VRN_BUILD_DIR.
function(vrn_add_script_test name script)
	cmake_parse_arguments(T "" "TIMEOUT;DISPLAY" "LABELS" ${ARGN})
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 180)
	endif()
	if(NOT T_DISPLAY)
		set(T_DISPLAY headless)
	endif()
	add_test(NAME ${name}
		COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolate bash ${script})
	set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
		LABELS "${T_LABELS}"
		ENVIRONMENT "VRN_BUILD_DIR=${CMAKE_BINARY_DIR};VRN_SOURCE_DIR=${PROJECT_SOURCE_DIR};VRN_TEST_TIMEOUT=${T_TIMEOUT};BEKITS_DISPLAY=${T_DISPLAY}")
endfunction()

# Adds every immediate subfolder of the current folder that has a
# CMakeLists.txt, so each area of the tree can grow on its own.
macro(vrn_add_subdirectories)
	file(GLOB _vrn_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
		${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
	list(SORT _vrn_children)
	foreach(_vrn_child ${_vrn_children})
		get_filename_component(_vrn_dir ${_vrn_child} DIRECTORY)
		add_subdirectory(${_vrn_dir})
	endforeach()
endmacro()

# vrn_add_fuzzer(NAME SOURCES... LIBS ... CORPUS dir): a libFuzzer target
# when VRN_FUZZ is on (clang), and always a ctest "NAME-corpus" replaying the
# committed corpus through the same entry point.
function(vrn_add_fuzzer name)
	cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
	add_executable(${name}-replay ${F_SOURCES}
		${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay.cpp)
	target_link_libraries(${name}-replay PRIVATE ${F_LIBS})
	set_target_properties(${name}-replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY
		${CMAKE_BINARY_DIR}/tests)
	add_test(NAME ${name}-corpus COMMAND ${PROJECT_SOURCE_DIR}/tests/support/isolate
		$<TARGET_FILE:${name}-replay> ${F_CORPUS})
	set_tests_properties(${name}-corpus PROPERTIES TIMEOUT 120)
	if(VRN_FUZZ)
		add_executable(${name} ${F_SOURCES})
		target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
		target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
		target_link_libraries(${name} PRIVATE ${F_LIBS})
	endif()
endfunction()
