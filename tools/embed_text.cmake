# Writes the text file IN into the C++ file OUT as the array NAME, so that
# suk prints it without looking for the file.
file(READ ${IN} content)
string(FIND "${content}" ")embedded_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text that ends the embedding")
endif()
file(WRITE ${OUT} "// Made from ${IN} by embed_text.cmake.\n"
  "#include \"tools/format_reference.h\"\n\n"
  "const char pache::suk::${NAME}[] = R\"embedded_text(${content})embedded_text\";\n")
