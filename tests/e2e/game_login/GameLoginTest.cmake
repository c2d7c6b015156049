# Signing in from the game's own account screen, end to end (label e2e): the game in a window
# driven through --test-control, the local provider and Chromium of tests/e2e/login. Needs a
# display, node, that folder's npm packages and Debian's chromium; skips with a message when
# any is missing, except in CI (CI=true), where a missing piece fails the run.
find_program(HOLDFAST_NODE node)
if(HOLDFAST_NODE)
  # On a private session bus with a real keyring (with-keyring.sh), as the player's desktop has.
  add_test(NAME e2e_game_login COMMAND ${PROJECT_SOURCE_DIR}/tests/account/sso/with-keyring.sh ${HOLDFAST_NODE}
                                       ${CMAKE_CURRENT_LIST_DIR}/game_login.test.mjs)
else()
  add_test(NAME e2e_game_login COMMAND sh -c
           "if [ \"$CI\" = true ]; then echo 'FAILED: node not found, the game login end-to-end test cannot run in CI'; exit 1; fi; echo 'SKIPPED: node not found'; exit 77")
endif()
set_tests_properties(e2e_game_login PROPERTIES
  LABELS e2e
  COST 100
  SKIP_RETURN_CODE 77
  TIMEOUT 600
  ENVIRONMENT "HOLDFAST_BIN=$<TARGET_FILE:holdfast>;HOLDFAST_CONTENT=${PROJECT_SOURCE_DIR}/content;HOLDFAST_SANITIZED=$<BOOL:${HOLDFAST_SANITIZE}>")
