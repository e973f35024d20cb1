#include "plugins/urllauncher/url_handler.h"

#import <AppKit/AppKit.h>

namespace rumo::urllauncher {

bool HasSystemHandler(const std::string& url) {
  @autoreleasepool {
    NSString* text = [NSString stringWithUTF8String:url.c_str()];
    NSURL* parsed = text != nil ? [NSURL URLWithString:text] : nil;
    if (parsed == nil || parsed.scheme.length == 0) return false;
    return [[NSWorkspace sharedWorkspace] URLForApplicationToOpenURL:parsed] != nil;
  }
}

}  // namespace rumo::urllauncher
