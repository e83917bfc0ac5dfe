#pragma once

// The sound chooser: a drive selector whose directory list leads a file list.
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
