/* A C host of doslayer: it keeps its own host values, calls native routines on an emulated PC,
 * and drives the machine from outside.
 *
 *   box_host FOLDER PICTURE.png|PICTURE.txt
 *
 * maps FOLDER as drive D:, changes into it (CHDIR), opens D:\NOTES.TXT through DOS and locks
 * its first bytes (DOSLOCK), then checks from the host that the file really is locked; draws a
 * box (ABOX) with a line of text (ATSAY); types a key and reads it back through the keyboard
 * BIOS (INTERRUPT with INT 16h); prints the screen and writes it as a PNG picture.
 *
 * Build it with:  cc box_host.c $(pkg-config --cflags --libs doslayer) -o box_host */
#define _GNU_SOURCE /* F_OFD_GETLK */
#include <doslayer/doslayer.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ---- the host's values: parameters of the call being made, and its result ---- */

typedef struct value {
  uint16_t type; /* DOSLAYER_TYPE_ */
  const char* text;
  int32_t number;
} value;

typedef struct call_frame {
  const value* parameters;
  int count;
  value result;
} call_frame;

static const value* parameter(void* host, int n) {
  const call_frame* frame = host;
  return n >= 1 && n <= frame->count ? &frame->parameters[n - 1] : NULL;
}

static uint16_t param_count(void* host) {
  return (uint16_t)((call_frame*)host)->count;
}
static uint16_t param_type(void* host, int n) {
  const value* v = parameter(host, n);
  if (n == 0) return param_count(host);
  return v != NULL ? v->type : DOSLAYER_TYPE_NIL;
}
static const char* param_string(void* host, int n) {
  const value* v = parameter(host, n);
  return v != NULL && v->type == DOSLAYER_TYPE_CHARACTER ? v->text : NULL;
}
static uint16_t param_length(void* host, int n) {
  const char* text = param_string(host, n);
  return text != NULL ? (uint16_t)strlen(text) : 0;
}
static int32_t param_long(void* host, int n) {
  const value* v = parameter(host, n);
  return v != NULL && v->type == DOSLAYER_TYPE_NUMERIC ? v->number : 0;
}
static int16_t param_int(void* host, int n) {
  return (int16_t)param_long(host, n);
}
static int16_t param_logical(void* host, int n) {
  const value* v = parameter(host, n);
  return v != NULL && v->type == DOSLAYER_TYPE_LOGICAL ? (int16_t)(v->number != 0) : 0;
}
static void set_result(void* host, uint16_t type, int32_t number) {
  call_frame* frame = host;
  frame->result.type = type;
  frame->result.number = number;
}
static void return_int(void* host, int16_t v) {
  set_result(host, DOSLAYER_TYPE_NUMERIC, v);
}
static void return_long(void* host, int32_t v) {
  set_result(host, DOSLAYER_TYPE_NUMERIC, v);
}
static void return_logical(void* host, int16_t v) {
  set_result(host, DOSLAYER_TYPE_LOGICAL, v != 0);
}
/* This host has no use for string results; it keeps their type only. */
static void return_string(void* host, const char* text) {
  (void)text;
  set_result(host, DOSLAYER_TYPE_CHARACTER, 0);
}
static void return_bytes(void* host, const char* bytes, uint16_t length) {
  (void)bytes;
  set_result(host, DOSLAYER_TYPE_CHARACTER, length);
}
static void return_nil(void* host) {
  set_result(host, DOSLAYER_TYPE_NIL, 0);
}
static void release_locks(void* host) {
  (void)host;
}
static void* host_alloc(void* host, uint16_t size) {
  (void)host;
  return malloc(size != 0 ? size : 1);
}
static void host_free(void* host, void* block) {
  (void)host;
  free(block);
}
/* The layer calls GET_SETCOL before it draws in colour 1. This host has no host functions of
 * its own, so it leaves every name to the library, whose GET_SETCOL passes the host library's
 * colour setting (SETCOLOR's) to __SETCOL. (Leaving call_function NULL does the same.) */
static int call_function(void* host, const char* name) {
  (void)host;
  (void)name;
  return DOSLAYER_UNKNOWN_ROUTINE;
}

static doslayer_program* program;

/* Calls `name` with `count` parameters; the result is returned. Exits on a failed call. */
static value call(const char* name, const value* parameters, int count) {
  call_frame frame = {parameters, count, {DOSLAYER_TYPE_NIL, NULL, 0}};
  doslayer_host_operations ops = {
      &frame,         param_count,   param_type,    param_string, param_length,
      param_int,      param_long,    param_logical, return_int,   return_long,
      return_logical, return_string, return_bytes,  return_nil,   release_locks,
      host_alloc,     host_free,     call_function, NULL};
  int status = doslayer_call(program, name, &ops);
  if (status != DOSLAYER_OK) {
    fprintf(stderr, "box_host: %s failed (%d): %s\n", name, status, doslayer_last_error(program));
    doslayer_program_destroy(program);
    exit(1);
  }
  return frame.result;
}

static value number(int32_t n) {
  value v = {DOSLAYER_TYPE_NUMERIC, NULL, n};
  return v;
}
static value text(const char* t) {
  value v = {DOSLAYER_TYPE_CHARACTER, t, 0};
  return v;
}

/* Sets a register slot (REG_AX and the like) to `word`. */
static void set_register(const char* accessor, int32_t word) {
  value v = number(word);
  call(accessor, &v, 1);
}
static int32_t get_register(const char* accessor) {
  return call(accessor, NULL, 0).number;
}
static void interrupt(int number_of_interrupt) {
  value v = number(number_of_interrupt);
  call("INTERRUPT", &v, 1);
}

static int fail(const char* what) {
  fprintf(stderr, "box_host: %s: %s\n", what, doslayer_last_error(program));
  doslayer_program_destroy(program);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: box_host FOLDER PICTURE.png|PICTURE.txt\n");
    return 2;
  }
  const char* folder = argv[1];
  doslayer_drive drives[] = {{'D', folder}};
  doslayer_machine_options options = {0};
  options.drives = drives;
  options.drive_count = 1;
  char error[256];
  program = doslayer_program_create(&options, error, sizeof error);
  if (program == NULL) {
    fprintf(stderr, "box_host: %s\n", error);
    return 1;
  }
  printf("doslayer %s (interface %d)\n", doslayer_version(), doslayer_abi_version());

  /* DOS: into the drive's root, and open NOTES.TXT there (INT 21h AH=3Dh, DS:DX the name). */
  value path = text("D:\\");
  if (call("CHDIR", &path, 1).number != 1) return fail("CHDIR D:\\ was refused");
  static const char name[] = "NOTES.TXT";
  if (doslayer_write_memory(program, 0x2000, 0, name, sizeof name) != DOSLAYER_OK) {
    return fail("writing the file name");
  }
  set_register("REG_AX", 0x3D02); /* open for reading and writing */
  set_register("REG_DS", 0x2000);
  set_register("REG_DX", 0);
  interrupt(0x21);
  if (call("REG_CARRY", NULL, 0).number != 0) return fail("NOTES.TXT did not open");
  int32_t handle = get_register("REG_AX");
  value lock[] = {number(handle), number(0), number(0), number(16)};
  int32_t locked = call("DOSLOCK", lock, 4).number;
  printf("DOSLOCK(%d, 0, 0, 16) = %d\n", (int)handle, (int)locked);
  if (locked != 0) return fail("DOSLOCK did not lock");

  /* The lock is the host's too: another open file description sees it. */
  char host_path[4096];
  snprintf(host_path, sizeof host_path, "%s/NOTES.TXT", folder);
  int descriptor = open(host_path, O_RDWR);
  struct flock probe = {0};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 16;
  if (descriptor < 0 || fcntl(descriptor, F_OFD_GETLK, &probe) != 0) {
    perror("box_host: probing the lock");
    return fail("the file could not be probed");
  }
  close(descriptor);
  printf("the host sees the region %s\n", probe.l_type == F_UNLCK ? "unlocked" : "locked");
  if (probe.l_type == F_UNLCK) return fail("the lock is not on the host file");

  /* The screen: a double-line box in yellow on blue with a shadow, and a line of text. */
  call("VID_INIT", NULL, 0);
  value box[] = {number(5),
                 number(20),
                 number(12),
                 number(59),
                 text("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA "),
                 number(0x1E),
                 number(0x1F),
                 number(3),
                 number(0x08)};
  call("ABOX", box, 9);
  value say[] = {number(8), number(26), text("Hello from a C host"), number(0x1F)};
  call("ATSAY", say, 4);

  /* A key typed from the host, read by the program through INT 16h AH=00h. */
  if (doslayer_type_key(program, 0x2D, 'x') != DOSLAYER_OK) return fail("typing a key");
  set_register("REG_AX", 0);
  interrupt(0x16);
  int32_t key = get_register("REG_AX");
  printf("INT 16h read %04X\n", (unsigned)key);
  if (key != 0x2D78) return fail("the key read back is not the one typed");

  char screen[4096];
  if (doslayer_get_text(program, -1, screen, sizeof screen, NULL) != DOSLAYER_OK) {
    return fail("reading the screen");
  }
  fputs(screen, stdout);
  uint8_t character = 0;
  uint8_t attribute = 0;
  doslayer_get_cell(program, 5, 20, &character, &attribute);
  printf("the corner is %02X in %02X\n", character, attribute);
  if (doslayer_screenshot(program, argv[2]) != DOSLAYER_OK) return fail("the screenshot");
  doslayer_program_destroy(program);
  return 0;
}
