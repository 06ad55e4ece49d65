# Helpers every module's CMakeLists uses: its test binary, its benchmarks and fuzz targets.

# module_tests(<target> LIBS <lib>...): one GoogleTest binary from the module's tests/*_test.cpp,
# run with tests/data as a known folder (MODULE_TEST_DATA) and the working folder in the build tree.
function(module_tests target)
    if(NOT BUILD_TESTING)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    add_executable(${target} ${test_sources} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                            Threads::Threads)
    target_paths(${target} MODULE_TEST_DATA ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()

# target_paths(<target> <NAME> <path> [<NAME> <path>]...): absolute paths of this checkout that
# the target's code names, each NAME a macro for its C string. The strings are defined in one
# generated source and declared by a forced include, so that every other compilation is the same
# in any checkout and the compiler cache serves it.
function(target_paths target)
    set(arguments ${ARGN})
    list(GET arguments 0 first)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_${first}_paths)
    set(declarations "")
    set(definitions "")
    set(macros)
    while(arguments)
        list(POP_FRONT arguments name value)
        string(APPEND declarations "extern \"C\" const char target_path_${name}[];\n")
        string(APPEND definitions "extern \"C\" const char target_path_${name}[] = \"${value}\";\n")
        list(APPEND macros ${name}=target_path_${name})
    endwhile()
    file(GENERATE OUTPUT ${base}.h
         CONTENT "// Generated: paths of the build that ${target} names.\n#pragma once\n${declarations}")
    file(GENERATE OUTPUT ${base}.cpp
         CONTENT "// Generated: paths of the build that ${target} names.\n${definitions}")
    target_sources(${target} PRIVATE ${base}.cpp)
    target_compile_options(${target} PRIVATE "SHELL:-include ${base}.h")
    target_compile_definitions(${target} PRIVATE ${macros})
endfunction()

# module_benchmark(<target> SOURCES <file>... LIBS <lib>...): a Google Benchmark program, also run
# once briefly under CTest (label "bench") so that it keeps building and running.
function(module_benchmark target)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    if(BUILD_TESTING)
        add_test(NAME ${target} COMMAND ${target} --benchmark_min_time=0.01)
        set_tests_properties(${target} PROPERTIES LABELS bench)
    endif()
endfunction()

# module_fuzzer(<target> SOURCES <file>... LIBS <lib>... CORPUS <dir> [DICT <file>]): a libFuzzer
# target run under CTest for FUZZ_SECONDS on a scratch copy of its seed corpus (the seeds stay
# unchanged), with the dictionary when one is given.
function(module_fuzzer target)
    cmake_parse_arguments(ARG "" "CORPUS;DICT" "LIBS;SOURCES" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${target}.corpus)
    set(dict_args)
    if(ARG_DICT)
        set(dict_args -dict=${ARG_DICT})
    endif()
    add_test(NAME ${target}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     $<TARGET_FILE:${target}> -max_total_time=${FUZZ_SECONDS} -timeout=10
                     -rss_limit_mb=2048 -print_final_stats=1 ${dict_args} ${scratch} ${ARG_CORPUS})
    set_tests_properties(${target} PROPERTIES LABELS fuzz FIXTURES_REQUIRED ${target}.corpus)
    add_test(NAME ${target}.corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${scratch})
    set_tests_properties(${target}.corpus PROPERTIES FIXTURES_SETUP ${target}.corpus LABELS fuzz)
endfunction()

# folder_benchmarks(<prefix> LIBS <lib>...): one benchmark program per *_bench.cpp of this folder,
# named <prefix>_<stem>.
function(folder_benchmarks prefix)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(stem ${source} NAME_WE)
        module_benchmark(${prefix}_${stem} SOURCES ${source} LIBS ${ARG_LIBS})
    endforeach()
endfunction()

# folder_fuzzers(<prefix> LIBS <lib>...): one fuzz target per *_fuzz.cpp of this folder, named
# <prefix>_<stem>, seeded from corpus/<stem>/, with the dictionary <stem>.dict when there is one.
function(folder_fuzzers prefix)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(stem ${source} NAME_WE)
        set(dict)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.dict)
            set(dict DICT ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.dict)
        endif()
        module_fuzzer(${prefix}_${stem} SOURCES ${source} LIBS ${ARG_LIBS}
                      CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${stem} ${dict})
    endforeach()
endfunction()

# module_resources(<target> FILES <file.res>... [BASE <file.res>...]): compiles the resource files
# with rescomp into a source of <target> that registers them with the module as it loads. With
# BASE, the files localize those base files: a dialog or control id they lack fails the build, a
# string they lack gives a warning.
function(module_resources target)
    cmake_parse_arguments(ARG "" "" "FILES;BASE" ${ARGN})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
    set(files)
    foreach(file IN LISTS ARG_FILES)
        get_filename_component(path ${file} ABSOLUTE)
        list(APPEND files ${path})
    endforeach()
    set(bases)
    set(base_args)
    foreach(file IN LISTS ARG_BASE)
        get_filename_component(path ${file} ABSOLUTE)
        list(APPEND bases ${path})
        list(APPEND base_args --base ${path})
    endforeach()
    add_custom_command(OUTPUT ${output}
                       COMMAND rescomp -o ${output} --depfile ${output}.d ${base_args} ${files}
                       DEPENDS rescomp ${files} ${bases}
                       DEPFILE ${output}.d
                       COMMENT "Compiling the resources of ${target}")
    target_sources(${target} PRIVATE ${output})
    target_link_libraries(${target} PRIVATE platform)
endfunction()

# localization_library(<name> BASE <file.res>... FILES <file.res>...): a shared library that holds
# only resources (LoadLibraryW("<name>.dll") finds lib<name>.so), checked against the base files.
function(localization_library name)
    cmake_parse_arguments(ARG "" "" "FILES;BASE" ${ARGN})
    add_library(${name} SHARED)
    module_resources(${name} FILES ${ARG_FILES} BASE ${ARG_BASE})
endfunction()

# stripped_module(<variable> <target>): the path of a copy of the module without its debug
# sections, built with it, for tests that place copies of the module in folders of their own. Most
# of a module build is debug data (hundreds of megabytes under the sanitizers), and parallel tests
# each holding a full copy fill the temporary folder.
function(stripped_module variable target)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/stripped/lib${target}.so)
    if(NOT TARGET ${target}_stripped)
        add_custom_command(OUTPUT ${output}
                           COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${target}> ${output}
                           DEPENDS ${target}
                           COMMENT "Stripping a copy of ${target} for the tests")
        add_custom_target(${target}_stripped DEPENDS ${output})
    endif()
    set(${variable} ${output} PARENT_SCOPE)
endfunction()
