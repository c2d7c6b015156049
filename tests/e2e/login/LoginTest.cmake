# The end-to-end desktop sign-in (label e2e). Needs node, the npm packages of this folder
# (tests/e2e/login/setup.sh) and Debian's chromium; skips with a message when any is missing,
# except in CI (CI=true), where a missing piece fails the run. It runs on a private session bus
# with a real keyring (with-keyring.sh), and once more without the bus.
find_program(HOLDFAST_NODE node)
if(HOLDFAST_NODE)
  add_test(NAME e2e_login COMMAND ${PROJECT_SOURCE_DIR}/tests/account/sso/with-keyring.sh ${HOLDFAST_NODE}
                                  ${CMAKE_CURRENT_LIST_DIR}/login.test.mjs)
else()
  # In CI (CI=true) a skip would hide the untested login behind a green run, so it fails there.
  add_test(NAME e2e_login COMMAND sh -c
           "if [ \"$CI\" = true ]; then echo 'FAILED: node not found, the login end-to-end test cannot run in CI'; exit 1; fi; echo 'SKIPPED: node not found'; exit 77")
endif()
set_tests_properties(e2e_login PROPERTIES
  LABELS e2e
  SKIP_RETURN_CODE 77
  TIMEOUT 240
  ENVIRONMENT "HOLDFAST_BIN=$<TARGET_FILE:holdfast>;HOLDFAST_CONTENT=${PROJECT_SOURCE_DIR}/content"
  # Under the sanitizers, full stacks let tools/lsan.supp match libsecret's own leaks.
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
