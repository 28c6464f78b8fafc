/* doslayer's C interface: a foreign host (for example a binding to another run time of the same
 * host language, or any C program) creates an emulated program, calls native routines and the
 * host library's functions on it (with its own host operations, or with the library's values,
 * doslayer_callv), and drives the machine from the host's side: drives, screen, keyboard,
 * mouse, clock, front-ends, screenshots and sound. Every function is documented with an example
 * in docs/host-interface.md, and in libdoslayer(3).
 *
 * Threads: separate programs may be used on separate threads at the same time; the library's
 * process-wide parts (the routine table, the front-ends' registry, the screenshots' fonts) are
 * safe to share. One program is used by one thread at a time, its readers included: a host that
 * calls a program from several threads serialises the calls itself (a call-back or an event
 * runs on the thread that made the call). The terminal front-end takes over the process's
 * terminal, so one program at a time attaches it.
 *
 * Strings: every string the library returns is its own, never to be freed. Unless its function
 * says otherwise it lives as long as the library (for the life of the process). */
#ifndef DOSLAYER_DOSLAYER_H
#define DOSLAYER_DOSLAYER_H

#include <stddef.h>
#include <stdint.h>

/* The release this header belongs to. doslayer_version() gives the release of the library a
 * program runs with. */
#define DOSLAYER_VERSION_MAJOR 0
#define DOSLAYER_VERSION_MINOR 1
#define DOSLAYER_VERSION_PATCH 0
#define DOSLAYER_VERSION_STRING "0.1.0"
/* The binary interface: it changes whenever a function, a structure or a constant of this
 * header changes incompatibly, and it is the number of the shared library's soname
 * (libdoslayer.so.1). doslayer_abi_version() gives the library's. */
#define DOSLAYER_ABI_VERSION 1

#ifdef __cplusplus
extern "C" {
#endif

typedef struct doslayer_program doslayer_program;
/* A routine of the routine table, resolved once by doslayer_resolve. Handles belong to the
 * library, not to a program: one handle serves every program, for the life of the process. */
typedef struct doslayer_routine doslayer_routine;

/* Results of the functions that return a status (doslayer_status_string names them). */
enum {
  DOSLAYER_OK = 0,
  DOSLAYER_UNKNOWN_ROUTINE = 1, /* no routine of that name */
  DOSLAYER_HOST_ERROR = 2,      /* the call was aborted by a host run-time error */
  DOSLAYER_BAD_ARGUMENT = 3,    /* a null pointer, an incomplete host, a value out of range */
  DOSLAYER_PROGRAM_ENDED = 4,   /* the program ended itself (INT 20h, INT 21h AH=4Ch, ...) */
  DOSLAYER_FAILED = 5           /* the machine refused (a full key buffer, no mouse driver, a
                                   file that could not be written); see doslayer_last_error */
};

/* The type codes of host values, as param_type reports them. A parameter passed by reference
 * has its kind's code plus DOSLAYER_BY_REFERENCE. */
enum {
  DOSLAYER_TYPE_NIL = 0, /* NIL, a missing parameter, or a kind the interface does not classify */
  DOSLAYER_TYPE_CHARACTER = 1,
  DOSLAYER_TYPE_NUMERIC = 2,
  DOSLAYER_TYPE_LOGICAL = 4,
  DOSLAYER_TYPE_DATE = 8,
  DOSLAYER_BY_REFERENCE = 32,
  DOSLAYER_TYPE_ARRAY = 512
};

/* The host side of one call. `host` is passed back as the first argument of every operation.
 * The operations have the meaning of the host operations in docs/host-interface.md (its section
 * "Writing a host's operations" says what each must do). In short: parameters count from 1 and
 * param_type(0) is the count; param_string gives NULL for a parameter that is not a string,
 * and its pointer must stay valid until release_locks or the end of the call; the library
 * copies every string passed to return_string and return_bytes before they return. */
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
   * may call doslayer_call on the same program. Returns 0 when the function ran,
   * DOSLAYER_UNKNOWN_ROUTINE when the host has no function of that name (the library's own
   * host function of that name runs then: its GET_SETCOL passes SETCOLOR's colour setting to
   * __SETCOL), anything else when it failed. NULL: the host has no host functions of its own. */
  int (*call_function)(void* host, const char* name);
  /* Optional (NULL when the host has none): passes the current call on to the host function
   * `name` (the layer's PAD passes its call to PADR), which reads the call's parameters as they
   * are and sets the call's result. Returns 0 when the function ran, nonzero otherwise. */
  int (*forward_call)(void* host, const char* name);
} doslayer_host_operations;

/* A DOS drive on a host folder, as `doslayer run --drive=C:FOLDER` maps it. */
typedef struct doslayer_drive {
  char letter;        /* 'A' to 'Z' (lower case is taken as upper case) */
  const char* folder; /* an existing folder; relative to the current folder of the process */
} doslayer_drive;

/* How the virtual clock runs. */
enum {
  DOSLAYER_CLOCK_DEFAULT = 0, /* paced while a live front-end (terminal, window) is attached */
  DOSLAYER_CLOCK_PACED = 1,   /* paced to real time: DELAY(1) takes a second of real time */
  DOSLAYER_CLOCK_VIRTUAL = 2  /* moves only by what is charged or advanced: deterministic */
};

/* Whether the speaker is heard while a front-end is attached. */
enum {
  DOSLAYER_SOUND_DEFAULT = 0, /* heard with a live front-end (terminal, window) when an audio
                                 device opens; silent otherwise */
  DOSLAYER_SOUND_ON = 1,      /* heard with any front-end; attaching fails without a device */
  DOSLAYER_SOUND_OFF = 2      /* never heard (doslayer_write_audio still has it) */
};

/* The emulated machine of a new program. Zero or NULL members take the defaults: adapter "vga",
 * the adapter's default text mode, 25 rows, a two-button mouse, the default CPU profile, no
 * drives, the headless front-end, the default clock and sound. */
typedef struct doslayer_machine_options {
  const char* adapter; /* "mda", "cga", "ega", "vga", "vga-mono", "mcga" */
  int mode;            /* text mode 1-3 or 7; 0: the adapter's default (mode 0 itself is set after
                          creating the program, with doslayer_set_mode) */
  int rows;            /* 25, 28, 43 or 50 */
  int mouse_buttons;   /* 2 or 3; -1: no mouse driver */
  const char* cpu;     /* a CPU profile name, see docs/timing.md */
  const doslayer_drive* drives; /* drive_count mappings; a letter may appear once */
  size_t drive_count;
  /* The front-end doslayer_attach opens, by name: "headless", "terminal", "window" (as far as
   * the library has them: doslayer_front_end_name lists them). */
  const char* front_end;
  /* The front-end's options as "name=value" pairs separated by commas ("colours=16"); NULL or
   * "" for none. An option the front-end does not take is refused. */
  const char* front_end_options;
  int clock; /* a DOSLAYER_CLOCK_ value */
  int sound; /* a DOSLAYER_SOUND_ value */
} doslayer_machine_options;

/* A host value of the library's own, for doslayer_callv. A zeroed one is NIL. Which members
 * count is told by `type`, a DOSLAYER_TYPE_ code, plus DOSLAYER_BY_REFERENCE for an argument
 * passed by reference (a host function that takes it so, FREAD's buffer, gives it back changed):
 *   CHARACTER  `bytes`, `length` bytes (any bytes, NUL included; at most 65,535)
 *   NUMERIC    `number`
 *   LOGICAL    `integer`, 0 or 1
 *   DATE       `integer`, the Julian day number (0 the empty date)
 *   ARRAY      `elements`, `count` values
 * A value the library made (a result, an argument it changed, a doslayer_value_ constructor's)
 * owns what it points to through `storage`: doslayer_value_release frees it. A value the host
 * fills in itself has `storage` NULL, and its pointers stay the host's. */
typedef struct doslayer_value_storage doslayer_value_storage;
typedef struct doslayer_value {
  int type;
  double number;
  int32_t integer;
  const char* bytes; /* the library's own values end with a NUL after `length` bytes */
  size_t length;
  const struct doslayer_value* elements;
  size_t count;
  doslayer_value_storage* storage;
} doslayer_value;

/* ---- versions ---- */

/* The release of the library ("0.1.0"), and its binary interface (DOSLAYER_ABI_VERSION of the
 * header it was built with). */
const char* doslayer_version(void);
int doslayer_abi_version(void);

/* What a status means, in a few words ("the program ended"); "an unknown status" for a number
 * that is none. */
const char* doslayer_status_string(int status);

/* ---- programs ---- */

/* Creates a program on a new emulated machine; NULL on failure, with the reason written to
 * `error` (at most error_size bytes, NUL-terminated) when it is not NULL. */
doslayer_program* doslayer_program_create(const doslayer_machine_options* options, char* error,
                                          size_t error_size);
/* Detaches the front-end when one is attached (so the terminal is given back whatever happened
 * before) and frees the program. NULL is ignored. */
void doslayer_program_destroy(doslayer_program* program);

/* The exit code of a program that ended itself (the host then ends the application with it,
 * restoring whatever it must first); 0 before that. */
int doslayer_exit_code(const doslayer_program* program);

/* The message of the last failed call on this program ("" when none). The string stays as it
 * is until the next call on the program fails, or the program is destroyed. */
const char* doslayer_last_error(const doslayer_program* program);

/* A pointer the host keeps with the program (NULL until set), for its call-backs and events to
 * find their own state. */
int doslayer_set_user_data(doslayer_program* program, void* user);
void* doslayer_get_user_data(const doslayer_program* program);

/* Once the program has ended, the calls that would run it (doslayer_call, doslayer_call_routine,
 * doslayer_callv, doslayer_advance, doslayer_wait_for_text, doslayer_wait_input and
 * doslayer_schedule) return DOSLAYER_PROGRAM_ENDED and do nothing; every other function works
 * on the machine as the program left it (the final screen can be read, shown and saved). The
 * exit code is kept. */

/* ---- routines ---- */

/* Calls the routine `name` (case-insensitive, ten significant characters) with the host side
 * `host`; a name that is no routine calls the library's host function of that name (FOPEN,
 * SETCOLOR, PADR, ...: docs/runtime.md), with the parameters `host` gives and its result set
 * through `host` as a routine's would be. Returns one of the DOSLAYER_ codes. */
int doslayer_call(doslayer_program* program, const char* name,
                  const doslayer_host_operations* host);

/* Calls the routine or host function `name` as doslayer_call does, with the library's own
 * values: `count` arguments, and the result into `result` (when not NULL; it is overwritten,
 * so release what it held first). Arguments passed by reference that the function changed are
 * replaced by their new values (what the library owned of the old value is released). */
int doslayer_callv(doslayer_program* program, const char* name, doslayer_value* arguments,
                   size_t count, doslayer_value* result);

/* Values for doslayer_callv: a string (NUL-terminated; NULL is ""), bytes, a number, a logical,
 * a date by its Julian day number, an array of copies of `count` values. Each owns a copy of
 * what it was given; release it with doslayer_value_release. */
doslayer_value doslayer_value_string(const char* text);
doslayer_value doslayer_value_bytes(const char* bytes, size_t length);
doslayer_value doslayer_value_number(double number);
doslayer_value doslayer_value_logical(int logical);
doslayer_value doslayer_value_date(int32_t day_number);
doslayer_value doslayer_value_array(const doslayer_value* elements, size_t count);
/* Frees what the library allocated for `value` (its elements' too) and makes it NIL. A value the
 * host filled in itself is only made NIL. NULL is ignored. */
void doslayer_value_release(doslayer_value* value);

/* The handle of the routine `name` (as doslayer_call finds it), or NULL when there is none.
 * Resolve once and call many times: doslayer_call_routine skips the lookup by name. */
const doslayer_routine* doslayer_resolve(const char* name);
int doslayer_call_routine(doslayer_program* program, const doslayer_routine* routine,
                          const doslayer_host_operations* host);

/* The routine table: its size, and the name of routine `index` (NULL past the end; the names
 * live as long as the process). The host library's functions are not in it: docs/runtime.md
 * lists them. */
size_t doslayer_routine_count(void);
const char* doslayer_routine_name(size_t index);

/* ---- drives ---- */

/* Maps DOS drive `letter` onto an existing host folder (replacing its mapping). While the
 * current drive is not mapped, the drive mapped becomes current. */
int doslayer_map_drive(doslayer_program* program, char letter, const char* folder);

/* ---- the printer ---- */

/* What the program prints on printer port `port` (1 LPT1, 2 LPT2, 3 LPT3; PRN is LPT1) goes to
 * `target`: a file (created, or emptied when it exists), or "|" and a command the shell runs
 * with the printout on its standard input. NULL takes the printer away (the port then reports
 * not ready, as one without a printer). An earlier target of the port is closed first (a
 * command waited for). `utf8` 1: bytes from 80h up reach the host as the UTF-8 of their glyphs;
 * 0: every byte as it is (code page 437). DOSLAYER_FAILED when the file cannot be written or
 * the command not started, or when the earlier target did not take all it was given (a command
 * that failed); the reason is in doslayer_last_error. */
int doslayer_attach_printer(doslayer_program* program, int port, const char* target, int utf8);

/* ---- the screen ---- */

/* What the display shows now. */
typedef struct doslayer_display {
  const char* adapter; /* the adapter profile's name ("vga"), for the life of the process */
  int mode;            /* the BIOS video mode */
  int columns;         /* of the text screen */
  int rows;
  int active_page;
  int cursor_row; /* the BIOS cursor of the active page */
  int cursor_column;
  int cursor_shape; /* start scan line << 8 | end scan line; bit 13 set: the cursor is off */
  int blink;        /* 1: attribute bit 7 blinks; 0: it selects a bright background */
} doslayer_display;

int doslayer_get_display(const doslayer_program* program, doslayer_display* display);

/* Sets text mode `mode` (0-3, 7 as the adapter offers it; bit 7 keeps the screen's memory, as
 * INT 10h AH=00h) with `rows` rows (25, 28, 43 or 50 as the adapter offers them; 0 is 25), as
 * a program does it through the video BIOS. DOSLAYER_FAILED, and nothing changed, when the
 * adapter offers the mode or the rows not. */
int doslayer_set_mode(doslayer_program* program, int mode, int rows);

/* The name of the machine's CPU profile (as the options' cpu names it; docs/timing.md), for the
 * life of the process. */
int doslayer_get_cpu(const doslayer_program* program, const char** name);

/* The character and attribute of the cell at row, column (from 0) of the page the display
 * shows. */
int doslayer_get_cell(const doslayer_program* program, int row, int column, uint8_t* character,
                      uint8_t* attribute);

/* The text of the displayed page as UTF-8 (code page 437's glyphs): one row (`row` from 0), or
 * every row each ended by "\n" (`row` -1). At most size - 1 bytes and a NUL are written to
 * `buffer`; `length` (when not NULL) receives the whole text's length in bytes, so a buffer too
 * small can be grown and the call repeated. */
int doslayer_get_text(const doslayer_program* program, int row, char* buffer, size_t size,
                      size_t* length);

/* Copies `length` bytes (at most 65,536) of emulated memory from segment:offset, or into it.
 * The offset wraps within the segment as on the processor; bytes where the machine has nothing
 * read as FFh and writes to them are dropped. */
int doslayer_read_memory(const doslayer_program* program, uint16_t segment, uint16_t offset,
                         void* bytes, size_t length);
int doslayer_write_memory(doslayer_program* program, uint16_t segment, uint16_t offset,
                          const void* bytes, size_t length);

/* ---- keyboard and mouse ---- */

/* Puts a keystroke (scan code and character, as INT 16h reads them) into the BIOS key buffer.
 * DOSLAYER_FAILED when the buffer is full. */
int doslayer_type_key(doslayer_program* program, uint8_t scan_code, uint8_t character);
/* Types every byte of `text` (code page 437) as a US keyboard sends it. DOSLAYER_FAILED when
 * the buffer filled up: the bytes before the one dropped were typed. */
int doslayer_type_text(doslayer_program* program, const char* text);

/* Types the key of an INKEY key code (28 is F1, 5 Up, -1 F2, 286 Alt-A; docs/scripting.md,
 * pc.type) as a US keyboard sends it. DOSLAYER_BAD_ARGUMENT for a code that names no key,
 * DOSLAYER_FAILED when the buffer is full. */
int doslayer_type_code(doslayer_program* program, int code);

/* The BIOS shift and lock flags (the byte at 0040:0017), read or set. */
int doslayer_get_shift_flags(const doslayer_program* program, uint8_t* flags);
int doslayer_set_shift_flags(doslayer_program* program, uint8_t flags);

/* Moves the mouse pointer to (x, y) in the driver's virtual pixels (clipped to its range) and,
 * when buttons is not -1, sets which buttons are down (bit 0 left, 1 right, 2 middle).
 * DOSLAYER_FAILED when the machine has no mouse driver. */
int doslayer_set_mouse(doslayer_program* program, int x, int y, int buttons);
int doslayer_get_mouse(const doslayer_program* program, int* x, int* y, int* buttons);
/* The mouse driver's hide count: 0 while its cursor shows, 1 or more while hidden (each INT 33h
 * AX=0002h adds one, AX=0001h takes one off; a reset or a mode set makes it 1). */
int doslayer_get_mouse_hide_count(const doslayer_program* program, int* count);
/* Moves the pointer onto the text cell at row, column (its top-left virtual pixel), presses
 * `buttons` (bits as for doslayer_set_mouse, 1 to 7) and releases them there. */
int doslayer_click(doslayer_program* program, int row, int column, int buttons);
/* Turns the mouse wheel by `steps` notches (positive towards the user, down the page; negative
 * up). The driver counts them once the program asked for the wheel (INT 33h AX=0011h) and
 * reports them in BH of AX=0003h; before that they are ignored. DOSLAYER_FAILED when the
 * machine has no mouse driver. */
int doslayer_wheel(doslayer_program* program, int steps);
/* Presses `buttons` (1 to 7) on the cell at row, column, moves the pointer with them held to
 * the cell at to_row, to_column, and releases them there. */
int doslayer_drag(doslayer_program* program, int row, int column, int to_row, int to_column,
                  int buttons);

/* ---- the clock ---- */

/* The virtual clock, in nanoseconds since the machine started. */
int doslayer_get_time(const doslayer_program* program, uint64_t* nanoseconds);
/* Moves the virtual clock forward, running the scheduled events that fall due. */
int doslayer_advance(doslayer_program* program, uint64_t nanoseconds);

/* A host call-back scheduled with doslayer_schedule. It may use the machine's side of the
 * program, and call routines when none is running (a routine called while another runs is
 * refused with DOSLAYER_HOST_ERROR: routines run one at a time). It returns 0 when it ran;
 * anything else aborts what was running (the routine call, or the doslayer_advance) with
 * DOSLAYER_HOST_ERROR. */
typedef int (*doslayer_event_function)(doslayer_program* program, void* user);
/* Runs `function(program, user)` when the virtual clock reaches at_nanoseconds (at the next
 * advance when that time has passed), even inside a routine that is busy-waiting. An event
 * scheduled from an event for a time already reached runs at the next advance, not in the
 * same one. */
int doslayer_schedule(doslayer_program* program, uint64_t at_nanoseconds,
                      doslayer_event_function function, void* user);
/* Takes out every event scheduled with this function and user pointer that has not run yet;
 * `cancelled` (when not NULL) receives how many. An event may cancel others, and itself once
 * rescheduled. */
int doslayer_cancel(doslayer_program* program, doslayer_event_function function, void* user,
                    size_t* cancelled);

/* The DOS date and time of day, as INT 21h sets them. */
int doslayer_set_date(doslayer_program* program, int year, int month, int day);
int doslayer_set_time(doslayer_program* program, int hour, int minute, int second, int hundredths);

/* Moves the virtual clock on in steps of 10 ms (running the scheduled events) until `text`
 * (UTF-8, within one row) shows on the displayed page, for at most timeout_nanoseconds; then
 * `row` and `column` (when not NULL) receive where it starts, the column counting glyphs.
 * DOSLAYER_FAILED when it did not show by then. */
int doslayer_wait_for_text(doslayer_program* program, const char* text,
                           uint64_t timeout_nanoseconds, int* row, int* column);

/* ---- outputs ---- */

/* Writes the screen now as a PNG picture or as UTF-8 text, by the file's extension (.png, .txt,
 * any case). */
int doslayer_screenshot(const doslayer_program* program, const char* path);
/* Writes what the speaker played from the start to now as a WAV file. */
int doslayer_write_audio(const doslayer_program* program, const char* path);

/* One entry of the speaker's record: from at_nanoseconds on, timer channel 2 counts `divisor`
 * (65536 for a count of 0) and port 61h has `gate` (bit 0 the timer gate, bit 1 the speaker
 * data). `sounding` is 1 when that is a tone (the square-wave mode, counting, both bits set),
 * of frequency_hertz (1,193,182 Hz / divisor). */
typedef struct doslayer_speaker_change {
  uint64_t at_nanoseconds;
  uint32_t divisor;
  int gate;
  int sounding;
  double frequency_hertz;
} doslayer_speaker_change;

/* The speaker's record: the state it started from, then every change, in time order. At most
 * `capacity` entries are written to `changes` (NULL with capacity 0 only counts them); `count`
 * (when not NULL) receives how many there are, so a buffer too small can be grown and the call
 * repeated. */
int doslayer_get_speaker(const doslayer_program* program, doslayer_speaker_change* changes,
                         size_t capacity, size_t* count);

/* ---- front-ends ---- */

/* The front-ends the library has, by name (NULL past the end; the names live as long as the
 * process). */
size_t doslayer_front_end_count(void);
const char* doslayer_front_end_name(size_t index);

/* Opens the front-end of the machine options: a live one takes over the terminal or opens a
 * window, with the speaker heard as the sound option says. DOSLAYER_FAILED when it cannot (no
 * terminal, no display, DOSLAYER_SOUND_ON and no audio device), DOSLAYER_BAD_ARGUMENT when one
 * is attached already. */
int doslayer_attach(doslayer_program* program);
/* Shows the screen as it is now. */
int doslayer_present(doslayer_program* program);
/* Takes the input that is waiting (keys into the BIOS buffer, the mouse) without waiting. */
int doslayer_poll_input(doslayer_program* program);
/* Waits at most timeout_nanoseconds of virtual time for input, then takes it: a paced machine
 * blocks in the front-end; a virtual clock moves to the next scheduled event or the timeout.
 * `key_waiting` (when not NULL) receives 1 when a key is in the BIOS buffer. */
int doslayer_wait_input(doslayer_program* program, uint64_t timeout_nanoseconds, int* key_waiting);
/* Closes the front-end and gives back what it took over; without one attached it does
 * nothing. */
int doslayer_detach(doslayer_program* program);

#ifdef __cplusplus
}
#endif

#endif /* DOSLAYER_DOSLAYER_H */
