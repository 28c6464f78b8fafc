/* doslayer's C interface: a foreign host (for example a binding to another run time of the same
 * host language) supplies the sixteen host operations and the call-back, and calls native
 * routines by name on an emulated program. See docs/host.md. */
#ifndef DOSLAYER_DOSLAYER_H
#define DOSLAYER_DOSLAYER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct doslayer_program doslayer_program;

/* The host side of one call. `host` is passed back as the first argument of every operation.
 * The operations have the meaning of the host operations in docs/host.md. */
typedef struct doslayer_host_operations {
  void* host;
  uint16_t (*param_count)(void* host);
  uint16_t (*param_type)(void* host, int n);
  const char* (*param_string)(void* host, int n);
  uint16_t (*param_length)(void* host, int n);
  int16_t (*param_int)(void* host, int n);
  int32_t (*param_long)(void* host, int n);
  int16_t (*param_logical)(void* host, int n);
  void (*return_int)(void* host, int16_t value);
  void (*return_long)(void* host, int32_t value);
  void (*return_logical)(void* host, int16_t value);
  void (*return_string)(void* host, const char* text);
  void (*return_bytes)(void* host, const char* bytes, uint16_t length);
  void (*return_nil)(void* host);
  void (*release_locks)(void* host);
  void* (*alloc)(void* host, uint16_t size);
  void (*free)(void* host, void* block);
  /* Runs the host function `name` (the layer calls only GET_SETCOL). While it runs, host code
   * may call doslayer_call on the same program. Returns 0 when the function ran, nonzero when
   * the host has no such function or it failed. */
  int (*call_function)(void* host, const char* name);
  /* Optional (NULL when the host has none): passes the current call on to the host function
   * `name` (the layer's PAD passes its call to PADR), which reads the call's parameters as they
   * are and sets the call's result. Returns 0 when the function ran, nonzero otherwise. */
  int (*forward_call)(void* host, const char* name);
} doslayer_host_operations;

/* The emulated machine of a new program. Zero or NULL members take the defaults: adapter "vga",
 * the adapter's default text mode, 25 rows, a two-button mouse, the default CPU profile. */
typedef struct doslayer_machine_options {
  const char* adapter; /* "mda", "cga", "ega", "vga", "vga-mono", "mcga" */
  int mode;            /* text mode 0-3 or 7; 0 with adapter default means the default */
  int rows;            /* 25, 28, 43 or 50 */
  int mouse_buttons;   /* 2 or 3; -1: no mouse driver */
  const char* cpu;     /* a CPU profile name, see docs/timing.md */
} doslayer_machine_options;

enum {
  DOSLAYER_OK = 0,
  DOSLAYER_UNKNOWN_ROUTINE = 1, /* no routine of that name */
  DOSLAYER_HOST_ERROR = 2,      /* the call was aborted by a host run-time error */
  DOSLAYER_BAD_ARGUMENT = 3,    /* a null program or operations table, or bad options */
  DOSLAYER_PROGRAM_ENDED = 4    /* the program ended itself (INT 20h, INT 21h AH=4Ch, ...) */
};

/* Creates a program on a new emulated machine; NULL on failure, with the reason written to
 * `error` (at most error_size bytes, NUL-terminated) when it is not NULL. */
doslayer_program* doslayer_program_create(const doslayer_machine_options* options, char* error,
                                          size_t error_size);
void doslayer_program_destroy(doslayer_program* program);

/* Calls the routine `name` (case-insensitive, ten significant characters) with the host side
 * `host`. Returns one of the DOSLAYER_ codes. */
int doslayer_call(doslayer_program* program, const char* name,
                  const doslayer_host_operations* host);

/* The exit code of a program whose call returned DOSLAYER_PROGRAM_ENDED (the host then ends
 * the application with it, restoring whatever it must first); 0 before that. */
int doslayer_exit_code(const doslayer_program* program);

/* The message of the last failed doslayer_call on this program ("" when none). */
const char* doslayer_last_error(const doslayer_program* program);

/* The routine table: its size, and the name of routine `index` (NULL past the end). */
size_t doslayer_routine_count(void);
const char* doslayer_routine_name(size_t index);

#ifdef __cplusplus
}
#endif

#endif /* DOSLAYER_DOSLAYER_H */
