# Seeds the corpus with a valid state, then fuzzes a fixed number of inputs from a fixed
# seed, so a run is repeatable, with a time limit as a backstop.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/corpus)

execute_process(COMMAND ${CMAKE_COMMAND} -E env VANTRO500_FUZZ_SEED=${WORK_DIR}/corpus/valid-state ${FUZZER}
                RESULT_VARIABLE seed_result)
if(NOT seed_result EQUAL 0 OR NOT EXISTS ${WORK_DIR}/corpus/valid-state)
    message(FATAL_ERROR "could not write the seed state")
endif()

execute_process(COMMAND ${FUZZER} ${WORK_DIR}/corpus -runs=60000 -max_total_time=300 -seed=1 -max_len=4096 -timeout=10
                        -rss_limit_mb=4096 -print_final_stats=1
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE fuzz_result)
if(NOT fuzz_result EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a failing input (see ${WORK_DIR})")
endif()
