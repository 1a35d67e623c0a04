# Renders the manual page as the text file the Windows ZIP carries, since Windows has no man:
# the page as man shows it on a UTF-8 terminal, 80 columns, without bold and underline and
# without words broken across lines (so that Notepad's search finds every word), in UTF-8 with
# a byte order mark (so that every Notepad reads it as UTF-8, whatever the ANSI code page) and
# CRLF line ends.
# cmake -DGROFF=groff -DCOL=col -DINPUT=kutsel.1 -DOUTPUT=kutsel-manual.txt -P manual_text.cmake

# The locale is fixed: groff fills lines holding Japanese text differently in the C locale, and
# col reads multibyte characters only in a UTF-8 one.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${GROFF} -Kutf8 -man -Tutf8 -P-c -rHY=0 ${INPUT}
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${COL} -bx
  OUTPUT_VARIABLE text
  RESULTS_VARIABLE results)
foreach(result ${results})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "rendering ${INPUT} failed: ${results}")
  endif()
endforeach()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${OUTPUT} "${byte_order_mark}${text}")
