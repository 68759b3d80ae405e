// Numbers of the conduit's dialog templates, their controls and the action pictures,
// shared by dialogs.rc and the dialog classes.
#pragma once

#define IDD_SETTINGS 129
#define IDD_ACTION 133
#define IDD_ABOUT 135

// The settings dialog (129)
#define IDC_JPEG 1001
#define IDC_BMP 1002
#define IDC_ABOUT 1004
#define IDC_BROWSE 1005
#define IDC_DEFAULT 1006
#define IDC_DELETE 1009
#define IDC_FOLDER_TEXT 1010
#define IDC_TYPE_GROUP 1013
#define IDC_AFTER_GROUP 1014
#define IDC_FOLDER_GROUP 1015
#define IDC_OPEN_FOLDER 1033
#define IDC_BRAND_FOLDER 1034
#define IDC_PALM_FOLDER 1035
#define IDC_USER_FOLDER 1036

// The action dialog (133); the pictures' controls carry their bitmaps' numbers.
#define IDC_ADVANCED 1000
#define IDC_ACTION_GROUP 403
#define IDC_SYNCHRONIZE 404
#define IDC_DESKTOP_OVERWRITES 405
#define IDC_HANDHELD_OVERWRITES 406
#define IDC_DO_NOTHING 407
#define IDC_SET_AS_DEFAULT 411
#define IDB_SYNCHRONIZE 129
#define IDB_DESKTOP_OVERWRITES 130
#define IDB_DO_NOTHING 131
#define IDB_HANDHELD_OVERWRITES 132

// The About box (135)
#define IDC_ABOUT_LINE1 1017
#define IDC_ABOUT_LINE2 1018
#define IDC_ABOUT_LINE3 1019
#define IDC_ABOUT_LINE4 1020
