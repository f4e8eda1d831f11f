# Runs one fuzzer on a fresh copy of its seed corpus, so the committed corpus
# is never written to, and fails when the fuzzer reports anything.
#   cmake -DFUZZER=<exe> -DSEEDS=<seed dir> -DWORK=<scratch dir> -DARGS=<flags, '|'-separated> -P run_fuzzer.cmake
foreach(var FUZZER SEEDS WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzzer.cmake: ${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(COPY "${SEEDS}/" DESTINATION "${WORK}/corpus")

string(REPLACE "|" ";" args "${ARGS}")
execute_process(
    COMMAND "${FUZZER}" ${args} -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/" "${WORK}/corpus"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    file(GLOB found "${WORK}/artifacts/*")
    message(FATAL_ERROR "${FUZZER} failed (${rc}); inputs it saved: ${found}")
endif()
