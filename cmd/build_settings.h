// Every setting of the host, fixed at build time.
#pragma once

namespace rumo::settings {

constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 800;
// The Dart VM's arguments, one text with ";" between entries.
constexpr const char* kVmArguments = "--disable-dart-asserts;--disable-observatory";
// The application identity: the per-user directories end in these two names.
constexpr const char* kVendorName = "q7";
constexpr const char* kApplicationName = "rumo1";
// Package information.
constexpr const char* kProjectName = "rumo";
constexpr const char* kProjectOrganizationName = "com.rumo1";
constexpr const char* kProjectVersion = "0.9.2";

}  // namespace rumo::settings
