# The tests of the rules alone: they link the rules library and nothing of
# the platform, so a stray call from the rules into SDL or the screen fails
# to link here. Included from tests/CMakeLists.txt, and on its own by a
# build that has no SDL (HOLLOWDRAWN_RULES_ONLY).
set(RULES_TEST_SOURCES
  test_bullets.cpp test_checksum.cpp test_fighter_fire.cpp test_fighter_record.cpp
  test_fighter_stance.cpp test_fighter_timed.cpp test_referee.cpp)
list(TRANSFORM RULES_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(hollowdrawn_rules_tests ${RULES_TEST_SOURCES})
target_link_libraries(hollowdrawn_rules_tests PRIVATE hollowdrawn_rules GTest::gtest GTest::gtest_main)
gtest_discover_tests(hollowdrawn_rules_tests PROPERTIES LABELS "unit;rules" DISCOVERY_TIMEOUT 60)
