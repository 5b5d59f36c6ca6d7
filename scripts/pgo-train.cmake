# The training run of a profile-guided build (IXO_PGO): the instrumented
# engine searches the bench positions in both styles and counts perft in a scratch folder,
# which writes its profiles. Nothing is done while the profiles are newer
# than the engine and this file, so a build with nothing to do stays quick.
#   cmake -DENGINE=FILE -DPROFILES=DIR -DSCRATCH=DIR -P scripts/pgo-train.cmake
set(stamp ${PROFILES}/trained)
if(EXISTS ${stamp} AND NOT ${ENGINE} IS_NEWER_THAN ${stamp}
   AND NOT ${CMAKE_CURRENT_LIST_FILE} IS_NEWER_THAN ${stamp})
  return()
endif()
# Counts add up over runs: start from none.
file(REMOVE_RECURSE ${PROFILES} ${SCRATCH})
file(MAKE_DIRECTORY ${PROFILES} ${SCRATCH})
# A small depth: the profile needs the hot paths, not a long search.
execute_process(COMMAND ${ENGINE} bench 5 WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_FILE ${SCRATCH}/bench.out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "training: ${ENGINE} bench 5 failed (${status})")
endif()
# The modern style walks other paths (its evaluation, its pruning): it is
# trained as well, a little deeper since its trees are smaller.
execute_process(COMMAND ${ENGINE} --style modern bench 7 WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE status OUTPUT_FILE ${SCRATCH}/bench-modern.out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "training: ${ENGINE} --style modern bench 7 failed (${status})")
endif()
# Perft runs code the search does not (the count of the last ply), but
# only a little of it: a long perft would outweigh the search in the profile
# and cost the bench some of its gain.
file(WRITE ${SCRATCH}/perft.in "perft 4\nsetboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\nperft 3\nquit\n")
execute_process(COMMAND ${ENGINE} xboard WORKING_DIRECTORY ${SCRATCH} INPUT_FILE ${SCRATCH}/perft.in
  RESULT_VARIABLE status OUTPUT_FILE ${SCRATCH}/perft.out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "training: ${ENGINE} perft failed (${status})")
endif()
file(TOUCH ${stamp})
