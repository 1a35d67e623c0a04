# The tests of a Windows build (a cross build with cmake/mingw-w64-x86_64.cmake): the engine's
# module tests as kutsel_tests.exe, run under Wine, and the ZIP package. The tests that need a
# POSIX shell, signals or resource limits (cli, fault) or sox, ffmpeg and man (interop,
# big_file, manual) are not built here; the program as a whole is compared with the Linux
# build by windows_diff_test.py, run from the Linux build's tests.

# GoogleTest is built from source with the same compiler; Debian's googletest package ships it.
set(KUTSEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for cross builds")
if(NOT EXISTS ${KUTSEL_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "Windows tests need the GoogleTest source (apt install googletest), "
                      "or -DKUTSEL_TESTS=OFF")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${KUTSEL_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(kutsel_tests ${module_tests} test_support_win32.cpp windows_test.cpp)
target_link_libraries(kutsel_tests PRIVATE kutsel_console gtest gtest_main)
# The test program finds kutsel.exe beside itself.
set_target_properties(kutsel_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_compile_definitions(kutsel_tests PRIVATE
  KUTSEL_PROGRAM="$<TARGET_FILE_NAME:kutsel>"
  KUTSEL_VERSION="${PROJECT_VERSION}"
  KUTSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(kutsel_tests kutsel)

# The wine64 package alone installs its loader only as /usr/lib/wine/wine64, off the PATH.
find_program(KUTSEL_WINE NAMES wine wine64 PATHS /usr/lib/wine)
set(wine_prefix ${PROJECT_BINARY_DIR}/wineprefix)
if(KUTSEL_WINE)
  add_test(NAME Windows.UnitTestsUnderWine
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_run.sh ${wine_prefix}
                   $<TARGET_FILE:kutsel_tests>)
else()
  add_test(NAME Windows.UnitTestsUnderWine
           COMMAND sh -c "echo 'neither wine nor wine64 is installed: skipped'; exit 77")
endif()
# wine_run.sh bounds the size of every file written under Wine; each kutsel.exe the tests start
# is waited for within its own limits (test_support_win32.cpp).
set_tests_properties(Windows.UnitTestsUnderWine PROPERTIES SKIP_RETURN_CODE 77
                                                           TIMEOUT ${kutsel_test_seconds})

add_test(NAME Windows.ZipPackageRunsTheExample
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_package_test.py ${PROJECT_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR} ${wine_prefix})
set_tests_properties(Windows.ZipPackageRunsTheExample PROPERTIES SKIP_RETURN_CODE 77
                                                                TIMEOUT ${kutsel_test_seconds})

# The signals Wine can deliver to the program, and two runs on one output, under Wine.
add_test(NAME Windows.EndingSignalsUnderWine
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/wine_ending_test.py $<TARGET_FILE:kutsel>
                 ${PROJECT_SOURCE_DIR} ${wine_prefix})
set_tests_properties(Windows.EndingSignalsUnderWine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

# Output names that reach the input or the cut list through a link or another spelling, made on
# the Linux side (Windows code makes no symbolic link under Wine), refused under Wine.
add_test(NAME Windows.OutputsToldFromInputsUnderWine
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/wine_identity_test.py $<TARGET_FILE:kutsel>
                 ${PROJECT_SOURCE_DIR} ${wine_prefix})
set_tests_properties(Windows.OutputsToldFromInputsUnderWine PROPERTIES SKIP_RETURN_CODE 77
                                                                   TIMEOUT ${kutsel_test_seconds})
