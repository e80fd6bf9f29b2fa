# Writes the catalogue's built-in JSON texts (the entry template and the capability table) into a
# C++ source as raw string literals.
# Usage: cmake -DTEMPLATE=t.json -DTABLE=c.json -DOUTPUT=file.cpp -P embed_catalog_data.cmake
file(READ "${TEMPLATE}" template_text)
file(READ "${TABLE}" table_text)
foreach(text IN ITEMS "${template_text}" "${table_text}")
  if(text MATCHES "\\)json\"")
    message(FATAL_ERROR "catalogue data cannot be written as a raw string literal")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${TEMPLATE} and ${TABLE} at build time; do not edit.\n"
  "#include \"models/catalog_data.h\"\n\n"
  "namespace connector::models::detail {\n\n"
  "std::string_view catalog_entry_template_json() {\n"
  "  static constexpr char TEXT[] = R\"json(${template_text})json\";\n"
  "  return {TEXT, sizeof(TEXT) - 1};\n"
  "}\n\n"
  "std::string_view model_capability_table_json() {\n"
  "  static constexpr char TEXT[] = R\"json(${table_text})json\";\n"
  "  return {TEXT, sizeof(TEXT) - 1};\n"
  "}\n\n"
  "}  // namespace connector::models::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
