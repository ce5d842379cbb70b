/* InstrLink: commands and replies for the colour-guide family of instruments
 * over a serial line, in framed blocks guarded by CRC-16/XMODEM.
 *
 * Every function returns 0 or an error code (below) unless said otherwise.
 * Sessions are small handles 1 to 4; one caller at a time. Buffers belong to
 * the caller. Texts are Windows-1252 bytes as the instrument sends them.
 *
 * The ordinal of each export is given for reference: Linux binds by name. */
#ifndef INSTRLINK_INSTRLINK_H
#define INSTRLINK_INSTRLINK_H

#ifdef __cplusplus
extern "C" {
#endif

#define INSTRLINK_API __attribute__((visibility("default")))

/* Error codes */
#define SIC_OK 0
#define SIC_ERR_MEMORY 1         /* no memory for a further reply block or the clipboard text */
#define SIC_ERR_ARGUMENT 2       /* bad handle, null pointer, zero length, port number 0 */
#define SIC_ERR_OPEN 257         /* the session cannot be opened */
#define SIC_ERR_BAUD 258         /* the rate negotiation failed */
#define SIC_ERR_TOO_LONG 513     /* command too long */
#define SIC_ERR_NO_ACK_EOT 514   /* no ACK to EOT before a command block */
#define SIC_ERR_NAK 515          /* NAK after a command block */
#define SIC_ERR_NO_ACK_BLOCK 516 /* no ACK or NAK after a command block */
#define SIC_ERR_NO_EOT 769       /* no EOT before a reply block */
#define SIC_ERR_NO_SOH 770       /* no SOH after the host's ACK */
#define SIC_ERR_HEADER 771       /* reply header short, without STX or out of sequence */
#define SIC_ERR_PAYLOAD 772      /* reply payload or CRC short */
#define SIC_ERR_CRC 773          /* bad reply CRC (the host has sent NAK) */
#define SIC_ERR_CLIPBOARD 1025   /* the clipboard cannot be opened or refuses the text */

/* Reply item types: a type byte, then the value, little-endian. */
#define SIC_ITEM_INT8 1
#define SIC_ITEM_UINT8 2
#define SIC_ITEM_INT16 3
#define SIC_ITEM_UINT16 4
#define SIC_ITEM_INT32 5
#define SIC_ITEM_UINT32 6
#define SIC_ITEM_FLOAT 7
#define SIC_ITEM_DOUBLE 8
#define SIC_ITEM_STRING 9 /* bytes up to a 0 byte or the end of the reply */
#define SIC_ITEM_END 10   /* end of a record */

/* Ordinal 2. Opens a session on port "COM<port>" for the device address;
 * *handle gets 1 to 4. 2, 257 or 258 on failure. */
INSTRLINK_API int sicOpen(unsigned short port, unsigned short address, int* handle);
/* Ordinal 3. 2 for a bad handle. */
INSTRLINK_API int sicClose(int handle);
/* Ordinal 4. Sends a command; unless noReply, receives the reply into the
 * session. */
INSTRLINK_API int sicSendCommand(int handle, const char* command, int length, int noReply);
/* Ordinal 5. raw: bytes received; else the size of the formatted text
 * (length + 2). 0 for a bad handle. */
INSTRLINK_API int sicResponseSize(int handle, int raw);
/* Ordinal 6. Formats the whole reply into text; the formatted size, -1 for a
 * bad item, 2 for a bad handle. */
INSTRLINK_API int sicFormatResponse(int handle, char* text, int size);
/* Ordinal 7. Copies reply bytes from the read cursor; the count. */
INSTRLINK_API int sicReadResponse(int handle, char* buffer, int length);
/* Ordinal 8. Formats the item at the cursor; its text length, 0 at the end,
 * -1 for a bad item. */
INSTRLINK_API int sicNextArg(int handle, char* text, int size);
/* Ordinal 9. Read cursor to the start of the reply. */
INSTRLINK_API int sicRewind(int handle);
/* Ordinal 10. origin 0 start, 1 cursor, 2 end; the new position or -1. */
INSTRLINK_API int sicSeek(int handle, int offset, int origin);
/* Ordinal 11. Sends a command and copies up to replySize reply bytes. */
INSTRLINK_API int sicRawCommand(int handle, const char* command, int length, char* reply, int replySize,
                                int* replyLength);
/* Ordinal 12. Sends a command and formats the reply; *textLength gets the
 * formatted size (-1 for a bad item). */
INSTRLINK_API int sicFmtCommand(int handle, const char* command, int length, char* text, int textSize, int* textLength);
/* Ordinal 13. One exchange on a fresh session; the reply's text goes on the
 * clipboard (1025 when there is none to take it: no Qt application). -1 when
 * the reply cannot be formatted. */
INSTRLINK_API int sicFunction(int port, int address, const char* command, int length);

#ifdef __cplusplus
}
#endif

#endif
