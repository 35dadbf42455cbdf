// The precompiled headers of the Windows tests are made with this file.
