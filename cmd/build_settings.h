// Every setting of the host, fixed at build time.
#pragma once

namespace rumo::settings {

constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 800;
// The Dart VM's arguments, one text with ";" between entries: no Dart
// asserts and no VM service (today's engines call it that, older ones the
// observatory; each ignores the other's name). A build with
// RUMO_ENGINE_VM_SERVICE keeps both for a debug engine, so that `flutter
// attach` can reach the application.
#if defined(RUMO_ENGINE_VM_SERVICE)
constexpr const char* kVmArguments = "";
#else
constexpr const char* kVmArguments = "--disable-dart-asserts;--disable-observatory;--disable-vm-service";
#endif
// The application identity: the per-user directories end in these two names.
constexpr const char* kVendorName = "q7";
constexpr const char* kApplicationName = "rumo1";
// Package information.
constexpr const char* kProjectName = "rumo";
constexpr const char* kProjectOrganizationName = "com.rumo1";
constexpr const char* kProjectVersion = "0.9.2";

}  // namespace rumo::settings
