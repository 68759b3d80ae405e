/* The numbers of the converter's resources and controls, shared by the resource script
   and the program. Plain macros: the resource compiler reads them too. */
#ifndef OZ_CONVERTER_RESOURCE_IDS_H
#define OZ_CONVERTER_RESOURCE_IDS_H

/* controls the program never addresses */
#define IDC_STATIC (-1)

#define IDD_ABOUTBOX 100
#define IDD_CONVERTER 102
#define IDI_PROGRAM 128
#define IDB_SEND_TO 131
#define IDB_SPLASH 132

/* the About box's entry in the system menu */
#define IDM_ABOUTBOX 0x0010

#define IDS_ABOUTBOX 101
#define IDS_SENDING_FILE 102
#define IDS_CLOSE 103
#define IDS_CANCEL 104
#define IDS_SOURCE_LABEL 106
#define IDS_TARGET_LABEL 107
#define IDS_PICTURE_TYPE 108
#define IDS_STATUS 109
#define IDS_FINISHED 110
#define IDS_CANCELLED 111
#define IDS_CANNOT_OPEN 112
#define IDS_SELECTED_COUNT 113
#define IDS_TARGET_FOLDER 114
#define IDS_NOTHING_SELECTED 115
#define IDS_FAILED 116
#define IDS_ERROR_CAPTION 117
#define IDS_INFORMATION_CAPTION 118
#define IDS_CANCELLING 119
#define IDS_CANNOT_READ 120
#define IDS_SETTINGS_MISSING 121

#define IDC_SOURCE_TREE 1000
#define IDC_SEND_TO 1002
#define IDC_JPEG 1003
#define IDC_BMP 1004
#define IDC_SOURCE_LABEL 1005
#define IDC_TARGET_LABEL 1006
#define IDC_TARGET_TREE 1008
#define IDC_CANCEL_RUN 1009
#define IDC_STATUS_GROUP 1010
#define IDC_STATUS_LINE 1011
#define IDC_SELECTED_COUNT 1012
#define IDC_TARGET_FOLDER 1013
#define IDC_REFRESH 1014
#define IDC_PROGRESS 1016
#define IDC_HIDDEN_BUTTON 1017

#endif
