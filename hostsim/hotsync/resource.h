// Numbers of the stand-in HotSync Manager's texts.
#pragma once

#define IDS_WINDOW_CLASS 1
#define IDS_WINDOW_TITLE 2
