# The Windows packages are made by scripts/package-windows (zip and MSI); the build itself only
# gives pelko.exe.
