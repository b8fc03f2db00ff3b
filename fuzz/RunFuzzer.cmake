# Runs one fuzz target over its committed corpus (and any further seed folders) without
# writing into them: new inputs go to WORK/found, crash files to WORK/.
#   cmake -DFUZZER=... -DCORPUS=... -DWORK=... -DSECONDS=n [-DRUNS=n] [-DSEEDS=dir]
#         [-DREPEATABLE=ON] -P RunFuzzer.cmake
# REPEATABLE starts from the committed corpus alone with a fixed seed, as the test does; without
# it the inputs found by earlier runs are kept and the seed is random.
set(args -max_total_time=${SECONDS} -timeout=60 -print_final_stats=1 -artifact_prefix=${WORK}/)
if(RUNS)
    list(APPEND args -runs=${RUNS})
endif()
if(REPEATABLE)
    list(APPEND args -seed=1)
    file(REMOVE_RECURSE ${WORK})
endif()
file(MAKE_DIRECTORY ${WORK}/found)
execute_process(COMMAND ${FUZZER} ${args} ${WORK}/found ${CORPUS} ${SEEDS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input that broke it is in ${WORK}/")
endif()
