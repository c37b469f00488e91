# The window's pictures, as XPM text (drawn by tools/make_icons.py): the tool-bar pictures
# (":/icons/toolbar0.xpm" .. toolbar6), the emblem and the program icon.
add_library(zaliv_icons STATIC icons.cpp)
target_link_libraries(zaliv_icons PUBLIC zaliv_common Qt6::Gui)
zaliv_warnings(zaliv_icons)
qt_add_resources(zaliv_icons "icons"
  PREFIX "/icons"
  BASE icons
  FILES
    icons/toolbar0.xpm icons/toolbar1.xpm icons/toolbar2.xpm icons/toolbar3.xpm
    icons/toolbar4.xpm icons/toolbar5.xpm icons/toolbar6.xpm
    icons/emblem.xpm icons/program.xpm
)
