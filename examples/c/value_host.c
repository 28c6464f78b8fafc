/* A C host of doslayer with no host operations of its own: it calls routines and the host
 * library's functions with the library's values (doslayer_callv).
 *
 *   value_host FOLDER
 *
 * maps FOLDER as drive C:, sets the colours (SETCOLOR) and draws a box in them (ABOX, which
 * takes its colour from the host library's setting), writes C:\LOG.TXT (FCREATE, FWRITE,
 * FCLOSE), reads it back into a buffer passed by reference (FOPEN, FREAD), lists the folder
 * (DIRECTORY), pads a line (PADR) and reads the keys it types (INKEY). It prints what each call
 * gave.
 *
 * Build it with:  cc value_host.c $(pkg-config --cflags --libs doslayer) -o value_host */
#include <doslayer/doslayer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static doslayer_program* program;

/* Calls `name` with `count` arguments (released afterwards); the result is returned, for the
 * caller to release. Exits on a failed call. */
static doslayer_value call(const char* name, doslayer_value* arguments, size_t count) {
  doslayer_value result;
  size_t index;
  int status = doslayer_callv(program, name, arguments, count, &result);
  for (index = 0; index < count; ++index) doslayer_value_release(&arguments[index]);
  if (status != DOSLAYER_OK) {
    fprintf(stderr, "value_host: %s: %s (%s)\n", name, doslayer_status_string(status),
            doslayer_last_error(program));
    doslayer_program_destroy(program);
    exit(1);
  }
  return result;
}

/* Calls `name` and gives its numeric result. */
static double number(const char* name, doslayer_value* arguments, size_t count) {
  doslayer_value result = call(name, arguments, count);
  double value = result.type == DOSLAYER_TYPE_NUMERIC ? result.number : -1;
  doslayer_value_release(&result);
  return value;
}

int main(int argc, char** argv) {
  doslayer_drive drives[1];
  doslayer_machine_options options;
  doslayer_value arguments[5];
  doslayer_value result;
  char error[256];
  char line[81];
  double handle;
  size_t index;
  uint8_t attribute = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: value_host FOLDER\n");
    return 2;
  }
  drives[0].letter = 'C';
  drives[0].folder = argv[1];
  memset(&options, 0, sizeof options);
  options.drives = drives;
  options.drive_count = 1;
  program = doslayer_program_create(&options, error, sizeof error);
  if (program == NULL) {
    fprintf(stderr, "value_host: %s\n", error);
    return 1;
  }

  /* The screen in the host library's colours: ABOX asks for them, and the library answers. */
  arguments[0] = doslayer_value_string("W+/B");
  result = call("SETCOLOR", arguments, 1);
  printf("the colours were %s\n", result.bytes);
  doslayer_value_release(&result);
  result = call("VID_INIT", NULL, 0);
  arguments[0] = doslayer_value_number(2);
  arguments[1] = doslayer_value_number(10);
  arguments[2] = doslayer_value_number(6);
  arguments[3] = doslayer_value_number(50);
  arguments[4] = doslayer_value_string("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ");
  result = call("ABOX", arguments, 5);
  doslayer_get_cell(program, 2, 10, NULL, &attribute);
  printf("the box is drawn in %02X\n", attribute);

  /* A file written and read back through the emulated DOS. */
  arguments[0] = doslayer_value_string("C:\\LOG.TXT");
  handle = number("FCREATE", arguments, 1);
  arguments[0] = doslayer_value_number(handle);
  arguments[1] = doslayer_value_string("written through doslayer_callv");
  printf("FWRITE wrote %.0f bytes\n", number("FWRITE", arguments, 2));
  arguments[0] = doslayer_value_number(handle);
  result = call("FCLOSE", arguments, 1);
  printf("FCLOSE: %s\n", result.integer ? "closed" : "not closed");

  arguments[0] = doslayer_value_string("C:\\LOG.TXT");
  handle = number("FOPEN", arguments, 1);
  memset(line, ' ', 40);
  arguments[0] = doslayer_value_number(handle);
  arguments[1] = doslayer_value_bytes(line, 40);
  arguments[1].type |= DOSLAYER_BY_REFERENCE; /* FREAD fills it */
  arguments[2] = doslayer_value_number(40);
  if (doslayer_callv(program, "FREAD", arguments, 3, &result) != DOSLAYER_OK) {
    fprintf(stderr, "value_host: FREAD: %s\n", doslayer_last_error(program));
    return 1;
  }
  printf("FREAD read %.0f bytes: \"%.*s\"\n", result.number, (int)result.number,
         arguments[1].bytes);
  doslayer_value_release(&arguments[0]);
  doslayer_value_release(&arguments[1]);
  doslayer_value_release(&arguments[2]);
  arguments[0] = doslayer_value_number(handle);
  result = call("FCLOSE", arguments, 1);

  /* DIRECTORY's rows: {name, size, date, time, attributes}. */
  arguments[0] = doslayer_value_string("C:\\*.TXT");
  result = call("DIRECTORY", arguments, 1);
  for (index = 0; index < result.count; ++index) {
    const doslayer_value* row = &result.elements[index];
    printf("DIRECTORY: %s, %.0f bytes\n", row->elements[0].bytes, row->elements[1].number);
  }
  doslayer_value_release(&result);

  arguments[0] = doslayer_value_string("done");
  arguments[1] = doslayer_value_number(10);
  arguments[2] = doslayer_value_string(".");
  result = call("PADR", arguments, 3);
  printf("PADR: [%s]\n", result.bytes);
  doslayer_value_release(&result);

  /* Keys typed on the machine's keyboard, read by the run time's INKEY: "y", then Enter. */
  doslayer_type_text(program, "y\r");
  printf("INKEY: %.0f", number("INKEY", NULL, 0));
  printf(", then %.0f\n", number("INKEY", NULL, 0));

  doslayer_program_destroy(program);
  return 0;
}
