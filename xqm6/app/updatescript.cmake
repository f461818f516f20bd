# Joins the schema scripts (in file-name order) and the login-table script into one update
# script that brings any database of the system up to date and may run twice.
file(GLOB parts ${SCHEMA_DIR}/*.sql)
list(SORT parts)
set(text "-- Update script of the console: every schema script in order, then the console users.\n")
foreach(p ${parts} ${USERS})
  get_filename_component(name ${p} NAME)
  file(READ ${p} body)
  string(APPEND text "\n-- ==== ${name} ====\n${body}\n")
endforeach()
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
