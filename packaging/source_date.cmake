# Read by cpack before it packages: the times in the package and the dates of
# the sample account are those of SOURCE_DATE_EPOCH, so that two builds of one
# commit give the same package. A builder that sets it (as Debian's do) is
# followed; otherwise it is the date of the last commit. Outside a git
# checkout, without it, they are those of the day.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(vestora_epoch "")
  find_program(VESTORA_GIT git)
  if(VESTORA_GIT)
    execute_process(COMMAND ${VESTORA_GIT} -C "${CPACK_VESTORA_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE vestora_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE vestora_rc ERROR_QUIET)
    if(NOT vestora_rc EQUAL 0)
      set(vestora_epoch "")
    endif()
  endif()
  if(NOT vestora_epoch STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${vestora_epoch}")
  endif()
endif()
