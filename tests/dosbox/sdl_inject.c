/* LD_PRELOAD library for driving DOSBox 0.74 without a display: wraps SDL 1.2's SDL_PollEvent.
 *
 *  - The first poll comes from the start-up splash, which discards events for a while: it gets
 *    one QUIT, which only ends the splash.
 *  - Then F6 down and up (mapped to hand_recwave: wave capture on) and, when asked, F12 down and
 *    held (hand_speedlock: fast-forward).
 *  - After that every poll goes to SDL; each one that finds no event ends a "round". Guest keys
 *    are injected at the rounds given in SDL_INJECT_KEYS.
 *
 * Environment:
 *   SDL_INJECT_FASTFORWARD=1           hold F12 from the start
 *   SDL_INJECT_KEYS="R:SYM:D,..."      at round R, key SYM (SDL 1.2 key code) down (D=1) or up (0),
 *                                      in non-decreasing order of R
 *   SDL_INJECT_LOG=FILE                append one line per injected event (for debugging)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The parts of SDL 1.2's SDL_Event this library writes. */
enum { kSdlKeyDown = 2, kSdlKeyUp = 3, kSdlQuit = 12 };
enum { kSdlReleased = 0, kSdlPressed = 1 };
enum { kSymF6 = 287, kSymF12 = 293 };

typedef struct {
  uint8_t scancode;
  int sym;
  int mod;
  uint16_t unicode;
} SdlKeysym;

typedef struct {
  uint8_t type;
  uint8_t which;
  uint8_t state;
  SdlKeysym keysym;
} SdlKeyboardEvent;

typedef union {
  uint8_t type;
  SdlKeyboardEvent key;
  uint8_t padding[64]; /* SDL 1.2's SDL_Event is smaller; the caller's buffer is an SDL_Event */
} SdlEvent;

typedef int (*PollFn)(SdlEvent*);

enum { kMaxKeys = 256 };
typedef struct {
  long round;
  int sym;
  int down;
} ScheduledKey;

static PollFn real_poll;
static int started;
static int opening_sent; /* events of the opening sequence handed out so far */
static long round_count;
static ScheduledKey keys[kMaxKeys];
static int key_count, key_next;
static int fast_forward;
static FILE* log_file;

static void set_up(void) {
  real_poll = (PollFn)dlsym(RTLD_NEXT, "SDL_PollEvent");
  const char* ff = getenv("SDL_INJECT_FASTFORWARD");
  fast_forward = ff && ff[0] == '1';
  const char* schedule = getenv("SDL_INJECT_KEYS");
  while (schedule && *schedule && key_count < kMaxKeys) {
    ScheduledKey k;
    int used = 0;
    if (sscanf(schedule, "%ld:%d:%d%n", &k.round, &k.sym, &k.down, &used) != 3) break;
    keys[key_count++] = k;
    schedule += used;
    if (*schedule == ',') ++schedule;
  }
  const char* log = getenv("SDL_INJECT_LOG");
  if (log && *log) log_file = fopen(log, "a");
  started = 1;
}

static int key_event(SdlEvent* e, int sym, int down) {
  memset(e, 0, sizeof(SdlKeyboardEvent));
  e->key.type = down ? kSdlKeyDown : kSdlKeyUp;
  e->key.state = down ? kSdlPressed : kSdlReleased;
  e->key.keysym.sym = sym;
  if (log_file) {
    fprintf(log_file, "round %ld: key %d %s\n", round_count, sym, down ? "down" : "up");
    fflush(log_file);
  }
  return 1;
}

int SDL_PollEvent(SdlEvent* event) {
  if (!started) set_up();
  if (!real_poll) return 0;
  if (!event) return real_poll(event); /* a peek: nothing of ours is pending for it */

  switch (opening_sent) {
    case 0:
      ++opening_sent;
      memset(event, 0, sizeof(SdlKeyboardEvent));
      event->type = kSdlQuit;
      if (log_file) fprintf(log_file, "splash: quit\n");
      return 1;
    case 1:
      ++opening_sent;
      return key_event(event, kSymF6, 1);
    case 2:
      ++opening_sent;
      return key_event(event, kSymF6, 0);
    case 3:
      ++opening_sent;
      if (fast_forward) return key_event(event, kSymF12, 1);
      break;
    default:
      break;
  }

  if (key_next < key_count && keys[key_next].round <= round_count) {
    ScheduledKey* k = &keys[key_next++];
    return key_event(event, k->sym, k->down);
  }
  int n = real_poll(event);
  if (n == 0) ++round_count;
  return n;
}
