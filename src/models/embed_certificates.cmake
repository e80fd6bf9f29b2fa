# Writes the root certificate bundle (PEM text) into a C++ source as one raw string literal.
# Usage: cmake -DINPUT=bundle.pem -DOUTPUT=file.cpp -P embed_certificates.cmake
file(READ "${INPUT}" pem)
if(NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
  message(FATAL_ERROR "${INPUT} holds no PEM certificate")
endif()
if(pem MATCHES "\\)pem\"")
  message(FATAL_ERROR "${INPUT} cannot be written as a raw string literal")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include \"models/root_certificates.h\"\n\n"
  "namespace connector::models::detail {\n\n"
  "namespace {\n"
  "constexpr char ROOT_CERTIFICATES_PEM[] = R\"pem(${pem})pem\";\n"
  "}  // namespace\n\n"
  "std::string_view root_certificates_pem() {\n"
  "  return {ROOT_CERTIFICATES_PEM, sizeof(ROOT_CERTIFICATES_PEM) - 1};\n"
  "}\n\n"
  "}  // namespace connector::models::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
