# Runs one fuzz target for SECONDS on its corpus (cmake -DFUZZER= -DCORPUS= -DWORK= -DSECONDS= -P).
# New inputs go to WORK/new, never into the corpus in the tree; findings to WORK/findings/.
foreach(v FUZZER CORPUS WORK SECONDS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "runfuzz.cmake: ${v} is not set")
  endif()
endforeach()
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "${FUZZER} is not built (cmake --build <build> --target gx_fuzz)")
endif()
if(NOT IS_DIRECTORY ${CORPUS})
  message(FATAL_ERROR "no corpus at ${CORPUS}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/findings)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=5 -rss_limit_mb=1024
          -print_final_stats=1 -artifact_prefix=${WORK}/findings/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE result)
file(GLOB findings ${WORK}/findings/*)
if(NOT result EQUAL 0 OR findings)
  message(FATAL_ERROR "${FUZZER} failed (exit ${result}); findings: ${findings}")
endif()
