/*
 * Reads the initiation answer with pugixml but builds the completion body by appending strings, so
 * the ETags, its only text from outside, go through AppendEscaped.
 */
#include "plugins/objectstorage/multipart_xml.h"

#include <pugixml.hpp>

namespace rumo::objectstorage {

namespace {

void AppendEscaped(std::string& out, const std::string& text) {
  // One pass over the input, so the ampersand of an inserted entity is not escaped again. Quotes
  // stay as they are, which element text allows.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

}  // namespace

Result<std::string> ParseUploadId(const std::string& body) {
  pugi::xml_document xml;
  if (xml.load_buffer(body.data(), body.size())) {
    pugi::xml_node root = xml.document_element();
    // A missing element gives a null node in pugixml, whose text is "", so it ends in the error
    // below.
    std::string id = root.child("UploadId").text().get();
    if (std::string_view(root.name()) == "InitiateMultipartUploadResult" && !id.empty()) return id;
  }
  return Error("oss: service returned no UploadId for the multipart upload");
}

std::string CompleteMultipartUploadXml(const std::vector<std::string>& etags) {
  std::string xml = "<CompleteMultipartUpload>";
  for (size_t i = 0; i < etags.size(); ++i) {
    // Position decides the number: etags[0] becomes part 1, matching the index + 1 that UploadPart
    // sends.
    xml += "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>";
    AppendEscaped(xml, etags[i]);
    xml += "</ETag></Part>";
  }
  xml += "</CompleteMultipartUpload>";
  return xml;
}

}  // namespace rumo::objectstorage
