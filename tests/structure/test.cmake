# The link-graph test reads the folder libraries' objects with nm.
set(libraries "")
foreach(folder ${KESTRA_FOLDER_LIBRARIES})
  list(APPEND libraries "${folder}=$<TARGET_FILE:kestra_${folder}>")
endforeach()
list(JOIN libraries "," joined)
target_compile_definitions(test_structure PRIVATE KESTRA_FOLDER_LIBRARIES="${joined}")
