// The system's input methods on macOS: an NSTextInputClient that sits over
// GLFW's content view while a text field has focus. It keeps no text of its
// own: marked text and commits go to the shared model through
// InputMethodEvents (text_input_channel.h), and the candidate window's
// rectangle comes from the same mapping the Linux client uses.
//
// Never compiled: no macOS machine builds this project yet, and no build
// file names this file. Written from Apple's NSTextInputClient
// documentation and Flutter's macOS embedder.
#import <Cocoa/Cocoa.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/framework/candidate_rect.h"
#include "shell/framework/input_method.h"

namespace rumo {

// What the view needs of the field.
struct MacTextInputHost {
  InputMethodEvents events;
  // The field's selection and composing range, UTF-16 offsets (-1: none).
  std::function<NSRange()> selected_range;
  std::function<NSRange()> marked_range;
  // The caret's or marked text's rectangle on the screen, in points with
  // the origin at the bottom left (AppKit's); none when not placeable.
  std::function<std::optional<Rect>()> candidate_rect;
};

}  // namespace rumo

@interface RumoTextInputView : NSView <NSTextInputClient>
- (instancetype)initWithHost:(rumo::MacTextInputHost)host;
@end

@implementation RumoTextInputView {
  rumo::MacTextInputHost _host;
}

- (instancetype)initWithHost:(rumo::MacTextInputHost)host {
  self = [super initWithFrame:NSZeroRect];
  if (self) _host = std::move(host);
  return self;
}

- (BOOL)acceptsFirstResponder {
  return YES;
}

// Keys the framework left alone come here; AppKit hands them to the input
// method, which answers through the methods below.
- (void)keyDown:(NSEvent*)event {
  [self interpretKeyEvents:@[ event ]];
}

static std::string Utf8(id string) {
  NSString* text = [string isKindOfClass:[NSAttributedString class]] ? [string string] : string;
  return text ? std::string([text UTF8String]) : std::string();
}

- (void)insertText:(id)string replacementRange:(NSRange)range {
  if (_host.events.commit) _host.events.commit(Utf8(string));
}

- (void)setMarkedText:(id)string selectedRange:(NSRange)selected replacementRange:(NSRange)range {
  std::string text = Utf8(string);
  // AppKit counts the cursor in UTF-16 units of the marked text; the event
  // counts code points.
  NSString* marked = [string isKindOfClass:[NSAttributedString class]] ? [string string] : string;
  NSUInteger end = MIN(selected.location, marked.length);
  int code_points = 0;
  for (NSUInteger i = 0; i < end; ++i) {
    if (!CFStringIsSurrogateLowCharacter([marked characterAtIndex:i])) ++code_points;
  }
  if (_host.events.preedit) _host.events.preedit(text, code_points);
}

- (void)unmarkText {
  // The marked text stays as typed: commit what is there.
  if (_host.events.preedit) _host.events.preedit("", 0);
}

- (BOOL)hasMarkedText {
  return _host.marked_range && _host.marked_range().location != NSNotFound;
}

- (NSRange)markedRange {
  return _host.marked_range ? _host.marked_range() : NSMakeRange(NSNotFound, 0);
}

- (NSRange)selectedRange {
  return _host.selected_range ? _host.selected_range() : NSMakeRange(NSNotFound, 0);
}

- (NSRect)firstRectForCharacterRange:(NSRange)range actualRange:(NSRangePointer)actual {
  std::optional<rumo::Rect> r = _host.candidate_rect ? _host.candidate_rect() : std::nullopt;
  if (!r) return NSZeroRect;
  return NSMakeRect(r->x, r->y, r->width, r->height);
}

- (NSArray<NSAttributedStringKey>*)validAttributesForMarkedText {
  return @[];
}

- (NSAttributedString*)attributedSubstringForProposedRange:(NSRange)range actualRange:(NSRangePointer)actual {
  return nil;
}

- (NSUInteger)characterIndexForPoint:(NSPoint)point {
  return NSNotFound;
}

- (void)doCommandBySelector:(SEL)selector {
  // Editing commands (moves, deletions) are the framework's and the
  // channel's own key handling; nothing more here.
}

@end
