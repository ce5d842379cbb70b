/* The label printing library: one label page of eight text fields, laid
   out, previewed and printed from one dialog. Callers load it by name and
   call, in this order: */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Picks the language (English, French or Italian by the identifier's primary
   language; English for any other), drops earlier fields and loads the eight
   fields from the layout and text files (the library's own settings file for
   a path that is blank or names no file). Returns the number of fields (8). */
int ovInitialize(int languageId, const char* layoutFile, const char* textFile);

/* Runs the label dialog over `parent` (a QWidget*, or null). Returns 1 when a
   page was printed, 2 when the dialog was closed without printing, -1 when it
   cannot be shown (no QApplication, or not on its thread). */
int ovShowDialog(void* parent);

/* Drops the fields; returns the number left (0). */
int ovTerminate(void);

#ifdef __cplusplus
}
#endif
